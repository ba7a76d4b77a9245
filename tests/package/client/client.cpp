// Builds with nothing but find_package(Vistrel): flattens a message with a
// point and a rectangle and reads it back.
#include <Message.h>
#include <Rect.h>

#include <stdio.h>
#include <stdlib.h>

int
main()
{
	BMessage message('tEST');
	message.AddPoint("where", BPoint(3, 4));
	message.AddRect("frame", BRect(1, 2, 30, 40));
	// The size is computed first because the caller supplies the buffer. A result of zero or less
	// skips the allocation and ends in the error below.
	ssize_t size = message.FlattenedSize();
	char* flat = size > 0 ? static_cast<char*>(malloc(size)) : NULL;
	if (flat == NULL || message.Flatten(flat, size) != B_OK) {
		printf("cannot flatten\n");
		return 1;
	}
	BMessage copy;
	status_t status = copy.Unflatten(flat, size);
	// The buffer is released before any field is looked up, so the copy has to hold its own data.
	free(flat);
	BPoint where;
	BRect frame;
	// The status is tested first, so no field is looked up in a copy that failed to read.
	if (status != B_OK || copy.what != 'tEST' || copy.FindPoint("where", &where) != B_OK
		|| copy.FindRect("frame", &frame) != B_OK || where != BPoint(3, 4)
		|| frame != BRect(1, 2, 30, 40)) {
		printf("the message did not come back\n");
		return 1;
	}
	printf("read back: (%g, %g) in (%g, %g, %g, %g)\n", where.x, where.y, frame.left, frame.top,
		frame.right, frame.bottom);
	return 0;
}
