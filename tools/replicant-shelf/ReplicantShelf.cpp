// replicant-shelf: a host for replicants. Its window takes panels dragged
// out of other programs by their handles, runs them, and keeps them for the
// next run; see ShelfWindow.
#include "Application.h"
#include "EyeIcon.h"
#include "ShelfStore.h"
#include "ShelfWindow.h"

#include <stdio.h>

namespace {

constexpr const char* kSignature = "application/x-vnd.quarnel-ReplicantShelf";
constexpr BRect kFrame(400, 100, 799, 399);

} // namespace

int
main()
{
	BApplication app(kSignature);
	if (app.InitCheck() != B_OK)
		return 1;
	set_eye_icons(&app);
	ShelfStore store;
	store.Open();
	std::string report = store.OpenReport();
	if (!report.empty()) {
		printf("%s: %s\n", ShelfWindow::kTitle, report.c_str());
		fflush(stdout);
	}
	ShelfWindow* window = new ShelfWindow(kFrame, &store);
	window->Show();
	app.Run();
	return 0;
}
