// The X11 back end's protocol errors on a real X server, below the window
// system: those it expects (a window that has gone, the focus given to one
// that is not viewable) pass in silence; any other is one line on standard
// error that names the error and the request.
// The test kit first: Xlib's None, which the back end's headers bring,
// would stand for a name of GoogleTest's own.
#include "CaseName.h"
#include "XvfbTest.h"

#include "X11ErrorHandler.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr Atom kNoSuchAtom = 0x1fffffff;

// What a case asks of the server, on the connection, with a window that is
// mapped, one that is not, and one that has gone; what the error handler
// then writes, with %M for the extension's major code where it has one.
struct ErrorCase {
	const char* name;
	std::function<void(Display*, Window mapped, Window unmapped, Window gone)> request;
	const char* written;
};

void
PrintTo(const ErrorCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11ErrorHandlerTest : public XvfbTest, public testing::WithParamInterface<ErrorCase> {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (HasFatalFailure())
			return;
		X11ErrorHandler::Install("error-test");
		fDisplay = XOpenDisplay(Server().Name().c_str());
		ASSERT_NE(fDisplay, nullptr);
		Window root = DefaultRootWindow(fDisplay);
		fMapped = XCreateSimpleWindow(fDisplay, root, 10, 10, 50, 50, 0, 0, 0);
		fUnmapped = XCreateSimpleWindow(fDisplay, root, 100, 10, 50, 50, 0, 0, 0);
		fGone = XCreateSimpleWindow(fDisplay, root, 200, 10, 50, 50, 0, 0, 0);
		XMapWindow(fDisplay, fMapped);
		XDestroyWindow(fDisplay, fGone);
		XSync(fDisplay, False);
	}

	void TearDown() override
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
		XvfbTest::TearDown();
	}

	// What the error handler writes on standard error while the request is
	// carried out.
	std::string WrittenFor(const ErrorCase& c)
	{
		fflush(stderr);
		FILE* capture = tmpfile();
		int saved = dup(STDERR_FILENO);
		dup2(fileno(capture), STDERR_FILENO);
		c.request(fDisplay, fMapped, fUnmapped, fGone);
		XSync(fDisplay, False);
		fflush(stderr);
		dup2(saved, STDERR_FILENO);
		close(saved);
		std::string written;
		rewind(capture);
		char buffer[512];
		size_t got;
		while ((got = fread(buffer, 1, sizeof buffer, capture)) > 0)
			written.append(buffer, got);
		fclose(capture);
		return written;
	}

	Display* fDisplay = nullptr;
	Window fMapped = 0;
	Window fUnmapped = 0;
	Window fGone = 0;
};

TEST_P(X11ErrorHandlerTest, OnlyTheErrorsThatTheBackEndDoesNotExpectAreWrittenInOneLine)
{
	const ErrorCase& c = GetParam();
	std::string expected = c.written;
	size_t major = expected.find("%M");
	if (major != std::string::npos) {
		int opcode = 0, event = 0, error = 0;
		ASSERT_TRUE(XQueryExtension(fDisplay, "MIT-SHM", &opcode, &event, &error));
		expected.replace(major, 2, std::to_string(opcode));
	}
	EXPECT_EQ(WrittenFor(c), expected);
}

INSTANTIATE_TEST_SUITE_P(Errors, X11ErrorHandlerTest,
	testing::Values(
		ErrorCase{"AWindowThatHasGone",
			[](Display* d, Window, Window, Window gone) { XMapWindow(d, gone); }, ""},
		ErrorCase{"DrawingIntoAWindowThatHasGone",
			[](Display* d, Window, Window, Window gone) {
				XFillRectangle(d, gone, DefaultGC(d, DefaultScreen(d)), 0, 0, 5, 5);
			},
			""},
		ErrorCase{"TheFocusOnAWindowNotViewable",
			[](Display* d, Window, Window unmapped, Window) {
				XSetInputFocus(d, unmapped, RevertToParent, CurrentTime);
			},
			""},
		ErrorCase{"AnAtomThatIsNone",
			[](Display* d, Window mapped, Window, Window) {
				const unsigned char text[] = "x";
				XChangeProperty(d, mapped, kNoSuchAtom, XA_STRING, 8, PropModeReplace, text, 1);
			},
			"error-test: X error BadAtom (invalid Atom parameter) from request X_ChangeProperty "
			"(18.0) on resource 0x1fffffff\n"},
		ErrorCase{"AWindowOfNoSize",
			[](Display* d, Window mapped, Window, Window) { XResizeWindow(d, mapped, 0, 0); },
			"error-test: X error BadValue (integer parameter out of range for operation) from "
			"request X_ConfigureWindow (12.0) on resource 0x0\n"},
		ErrorCase{"AnExtensionsRequest",
			[](Display* d, Window, Window, Window) {
				XShmSegmentInfo segment = {};
				segment.shmseg = 0x1fffff00;
				XShmDetach(d, &segment);
			},
			"error-test: X error BadShmSeg (invalid shared segment parameter) from request "
			"%M.2 on resource 0x1fffff00\n"}),
	case_name<ErrorCase>);

} // namespace
