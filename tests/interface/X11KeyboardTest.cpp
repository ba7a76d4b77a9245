// Keys typed into a window on a real X server reach it as the keyboard's
// map says, also after another client has changed the map while the
// program ran: with Xlib reading the map through the keyboard extension
// (XKB), and with Xlib keeping the core map, as it does when the server
// has no XKB or XKB_DISABLE is set. Xlib reads XKB_DISABLE once per
// process, and each test runs in a process of its own.
#include "CaseName.h"
#include "Message.h"
#include "Window.h"
#include "X11AppTest.h"

#include "Eventually.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// A window that keeps the bytes of the keys typed into it.
class KeyWindow : public BWindow {
public:
	KeyWindow()
		: BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		const char* bytes = nullptr;
		if (message->what != B_KEY_DOWN || message->FindString("bytes", &bytes) != B_OK) {
			BWindow::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> locked(fMutex);
		fKeys.push_back(bytes);
	}
	std::vector<std::string> Keys()
	{
		std::lock_guard<std::mutex> locked(fMutex);
		return fKeys;
	}

private:
	std::mutex fMutex;
	std::vector<std::string> fKeys;
};

struct MapCase {
	const char* name;
	bool coreMap;
};

void
PrintTo(const MapCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11KeyboardTest : public X11AppTest, public ::testing::WithParamInterface<MapCase> {
protected:
	void SetUp() override
	{
		// Before any connection of the process is opened.
		if (GetParam().coreMap)
			setenv("XKB_DISABLE", "1", 1);
		else
			unsetenv("XKB_DISABLE");
		X11AppTest::SetUp();
		if (HasFatalFailure())
			return;
		StartApplication("application/x-vnd.vistrel-x11-test");
		if (HasFatalFailure())
			return;
		fDisplay = XOpenDisplay(Server().Name().c_str());
		ASSERT_NE(fDisplay, nullptr);
	}
	void TearDown() override
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
		X11AppTest::TearDown();
	}

	void Type(KeyCode code)
	{
		XTestFakeKeyEvent(fDisplay, code, True, CurrentTime);
		XTestFakeKeyEvent(fDisplay, code, False, CurrentTime);
		XSync(fDisplay, False);
	}

	Display* fDisplay = nullptr;
};

TEST_P(X11KeyboardTest, AKeyThatAnotherClientMapsAnewTypesItsNewSymbol)
{
	KeyWindow* window = new KeyWindow;
	window->Show();
	ASSERT_TRUE(eventually([&] { return window->IsActive(); }));
	KeyCode code = XKeysymToKeycode(fDisplay, XK_a);
	ASSERT_NE(code, 0);
	Type(code);
	ASSERT_TRUE(eventually([&] { return window->Keys() == std::vector<std::string>{"a"}; }));

	// Another client gives the key another symbol.
	KeySym q = XK_q;
	XChangeKeyboardMapping(fDisplay, code, 1, &q, 1);
	XSync(fDisplay, False);
	Type(code);
	EXPECT_TRUE(eventually([&] { return window->Keys().size() == 2; }));
	EXPECT_EQ(window->Keys(), (std::vector<std::string>{"a", "q"}));
}

INSTANTIATE_TEST_SUITE_P(Maps, X11KeyboardTest,
	::testing::Values(MapCase{"ThroughXkb", false}, MapCase{"ThroughTheCoreMap", true}),
	case_name<MapCase>);

} // namespace
