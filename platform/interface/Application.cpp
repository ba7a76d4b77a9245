#include "Application.h"

#include "Bitmap.h"
#include "ImageLoader.h"
#include "LooperData.h"
#include "Message.h"
#include "Screen.h"
#include "Window.h"
#include "DisplayBackEnd.h"
#include "HeadlessDisplay.h"
#include "X11Display.h"
#include "ImageRegistry.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

BApplication* be_app = nullptr;

namespace {

// How long the application waits for a busy window's lock when it asks the
// window to quit, before it leaves the question in the window's queue.
constexpr bigtime_t kWindowLockTimeout = 250000;
// How long the destructor waits for the windows still open to close, and
// how often it looks again at a window that is closing already.
constexpr bigtime_t kCloseWindowsTimeout = 5000000;
constexpr bigtime_t kCloseWindowsPoll = 10000;

// The program as window systems and its own lines name it: the executable's
// name, and the application's class, the last part of its signature (what
// follows its last '/', '.' or '-': "Vistrel" for
// "application/x-vnd.quarnel-Vistrel"), or the name when that is empty.
DisplayBackEnd::Program
program_identity(const char* signature)
{
	DisplayBackEnd::Program program;
	program.name = program_invocation_short_name != nullptr
			&& program_invocation_short_name[0] != '\0'
		? program_invocation_short_name
		: "program";
	std::string text = signature != nullptr ? signature : "";
	size_t last = text.find_last_of("/.-");
	program.className = last == std::string::npos ? text : text.substr(last + 1);
	if (program.className.empty())
		program.className = program.name;
	return program;
}

uint8
nearest_palette_entry(uint8 red, uint8 green, uint8 blue)
{
	return BScreen().IndexForColor(red, green, blue);
}

DisplayBackEnd::Palette
screen_palette()
{
	DisplayBackEnd::Palette palette;
	BScreen screen;
	for (int i = 0; i < 256; i++) {
		rgb_color color = screen.ColorForIndex((uint8)i);
		palette.colors[i] = (uint32)color.red << 16 | (uint32)color.green << 8 | color.blue;
	}
	palette.nearest = &nearest_palette_entry;
	return palette;
}

// Opens the display back end unless one is open: headless when
// HeadlessDisplay::Use() was called or the environment holds
// VISTREL_DISPLAY=headless; otherwise X11 on $DISPLAY, whose loss is told to
// lost. On failure a line that says why goes to *failure.
status_t
open_display(const DisplayBackEnd::Program& program, const DisplayBackEnd::LostFunction& lost,
	std::string* failure)
{
	if (DisplayBackEnd::Current() != nullptr)
		return B_OK;
	const char* wanted = getenv("VISTREL_DISPLAY");
	DisplayBackEnd* display = nullptr;
	if (HeadlessDisplay::IsRequested() || (wanted != nullptr && strcmp(wanted, "headless") == 0)) {
		display = HeadlessDisplay::Create();
	} else {
		status_t status = X11Display::Create(program, screen_palette(), lost, &display, failure);
		if (status != B_OK)
			return status;
	}
	if (display == nullptr) {
		*failure = "out of memory opening the display";
		return B_NO_MEMORY;
	}
	DisplayBackEnd::SetCurrent(display);
	return B_OK;
}

} // namespace

// The application's state; Application.h says which thread may touch what:
// windowsMutex guards windows, displayLost is the display's to set, the
// rest belongs to the application's thread (or to the constructor).
struct VISTREL_HIDDEN BApplication::AppData {
	char* signature = nullptr;
	status_t init = B_OK;
	std::mutex windowsMutex;
	std::vector<BWindow*> windows;
	bool quitGranted = false;
	bool displayOpen = false;
	std::atomic<bool> displayLost{false};
	// Made by the program's constructor: the process ends with status 1
	// once the windows of a lost display are closed.
	bool leavesWhenLost = false;
};

BApplication::BApplication(const char* signature)
	: BApplication(signature, nullptr)
{
	if (fAppData->init != B_OK && !fAppData->displayOpen) {
		// Without a display the program cannot do anything; say why on one
		// line and leave, as a user starting it from a terminal expects.
		exit(1);
	}
	fAppData->leavesWhenLost = true;
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper("application", B_NORMAL_PRIORITY)
	, fAppData(new AppData)
{
	fLooperData->deleteOnQuit = false;
	fLooperData->afterDispatch = &BApplication::AfterDispatch;
	fAppData->signature = strdup(signature != nullptr ? signature : "");
	if (signature == nullptr || strncmp(signature, "application/", 12) != 0)
		fAppData->init = B_BAD_VALUE;
	if (be_app != nullptr)
		fAppData->init = B_ALREADY_RUNNING;
	else
		be_app = this;
	// A replicant host finds the program's image by its signature (best
	// effort: a program without a writable data directory still runs), and
	// loads the images of the replicants it is given by theirs.
	if (fAppData->init == B_OK) {
		ImageRegistry::RegisterRunningProgram(signature);
		ImageLoader::Install();
	}

	std::string failure;
	DisplayBackEnd::Program program = program_identity(signature);
	// Told on a thread of the display, which may hold its locks: the line,
	// and the quit posted, as a close box would post it to a window. The
	// application outlives its display, which it closes.
	DisplayBackEnd::LostFunction lost = [this, name = program.name](const std::string& line) {
		fprintf(stderr, "%s: %s; quitting\n", name.c_str(), line.c_str());
		fAppData->displayLost = true;
		PostMessage(B_QUIT_REQUESTED);
	};
	status_t status = open_display(program, lost, &failure);
	if (status == B_OK) {
		fAppData->displayOpen = true;
	} else {
		if (error == nullptr)
			fprintf(stderr, "%s: %s\n", program.name.c_str(), failure.c_str());
		if (fAppData->init == B_OK)
			fAppData->init = status;
	}
	if (error != nullptr)
		*error = fAppData->init;
}

BApplication::~BApplication()
{
	// Windows still open (Run() was never called, or the loop was left by
	// Quit()) are closed now, each on its own thread. A window that is
	// closing already is waited for, within a bound.
	bigtime_t giveUp = system_time() + kCloseWindowsTimeout;
	while (system_time() < giveUp) {
		BWindow* window = nullptr;
		{
			std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
			if (fAppData->windows.empty())
				break;
			window = fAppData->windows.back();
			if (window->LockWithTimeout(kWindowLockTimeout) != B_OK) {
				// Closing already; wait for it to be gone.
				window = nullptr;
			}
		}
		if (window != nullptr)
			window->Quit();
		else
			snooze(kCloseWindowsPoll);
	}
	if (fAppData->displayOpen)
		DisplayBackEnd::Close();
	if (be_app == this)
		be_app = nullptr;
	bool leave = fAppData->displayLost && fAppData->leavesWhenLost;
	free(fAppData->signature);
	delete fAppData;
	if (leave) {
		// The display went away under the program: its windows have saved
		// what they keep and closed, and the process ends as a failure,
		// whatever main would return.
		exit(1);
	}
}

thread_id
BApplication::Run()
{
	thread_id self = find_thread(nullptr);
	fLooperData->thread = self;
	PostMessage(B_READY_TO_RUN);
	RunLoop();
	return self;
}

void
BApplication::Quit()
{
	if (Thread() == find_thread(nullptr)) {
		// The loop ends once every window is gone.
		fAppData->quitGranted = true;
		return;
	}
	fLooperData->queue.Push(new BMessage(kLooperQuitNow), nullptr);
}

bool
BApplication::QuitRequested()
{
	std::vector<BWindow*> asked;
	for (;;) {
		BWindow* window = nullptr;
		{
			std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
			for (BWindow* candidate : fAppData->windows) {
				if (std::find(asked.begin(), asked.end(), candidate) != asked.end())
					continue;
				asked.push_back(candidate);
				// Locking while the list is held keeps the window from
				// being deleted under us: a window deletes itself only
				// with its lock held, and takes this list to leave it.
				status_t status = candidate->LockWithTimeout(kWindowLockTimeout);
				if (status == B_OK) {
					window = candidate;
					break;
				}
				// A window that is busy gets the question in its queue; one
				// that is closing refuses the lock and needs no asking.
				if (status == B_TIMED_OUT)
					candidate->PostMessage(B_QUIT_REQUESTED);
			}
		}
		if (window == nullptr)
			return true;
		if (!window->QuitRequested()) {
			window->Unlock();
			return false;
		}
		window->Quit();
	}
}

void
BApplication::ReadyToRun()
{
}

void
BApplication::AboutRequested()
{
}

const char*
BApplication::Signature() const
{
	return fAppData->signature;
}

status_t
BApplication::InitCheck() const
{
	return fAppData->init;
}

int32
BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
	return (int32)fAppData->windows.size();
}

status_t
BApplication::SetIcons(const BBitmap* const* icons, int32 count)
{
	if (icons == nullptr || count <= 0)
		return B_BAD_VALUE;
	std::vector<DisplayBackEnd::Icon> pictures;
	for (int32 i = 0; i < count; i++) {
		const BBitmap* bitmap = icons[i];
		if (bitmap == nullptr || bitmap->InitCheck() != B_OK || bitmap->ColorSpace() != B_RGBA32)
			return B_BAD_VALUE;
		DisplayBackEnd::Icon icon;
		icon.width = bitmap->Bounds().IntegerWidth();
		icon.height = bitmap->Bounds().IntegerHeight();
		icon.argb.resize((size_t)icon.width * icon.height);
		const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
		for (int32 y = 0; y < icon.height; y++) {
			// B_RGBA32 lies in memory as blue, green, red, alpha.
			const uint8* p = bits + (size_t)y * bitmap->BytesPerRow();
			for (int32 x = 0; x < icon.width; x++, p += 4)
				icon.argb[(size_t)y * icon.width + x] = (uint32)p[3] << 24 | (uint32)p[2] << 16
					| (uint32)p[1] << 8 | p[0];
		}
		pictures.push_back(std::move(icon));
	}
	DisplayBackEnd* display = DisplayBackEnd::Current();
	if (display == nullptr || !fAppData->displayOpen)
		return B_NO_INIT;
	display->SetIcons(pictures);
	return B_OK;
}

BWindow*
BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
	if (index < 0 || index >= (int32)fAppData->windows.size())
		return nullptr;
	return fAppData->windows[index];
}

void
BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void
BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case B_READY_TO_RUN:
			ReadyToRun();
			break;
		case B_ABOUT_REQUESTED:
			if (handler == this)
				AboutRequested();
			else
				BLooper::DispatchMessage(message, handler);
			break;
		case kWindowGone: {
			// The window's thread is about to return; joining it frees it.
			int32 thread = -1;
			if (message->FindInt32("thread", &thread) == B_OK && thread >= 0) {
				status_t exitValue;
				wait_for_thread(thread, &exitValue);
			}
			break;
		}
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
}

void
BApplication::AfterDispatch(BLooper* looper)
{
	BApplication* app = static_cast<BApplication*>(looper);
	if (app->fAppData->quitGranted && app->CountWindows() == 0)
		app->fLooperData->quitNow = true;
}

void
BApplication::AddWindow(BWindow* window)
{
	std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
	fAppData->windows.push_back(window);
}

void
BApplication::RemoveWindow(BWindow* window)
{
	std::lock_guard<std::mutex> locked(fAppData->windowsMutex);
	auto it = std::find(fAppData->windows.begin(), fAppData->windows.end(), window);
	if (it != fAppData->windows.end())
		fAppData->windows.erase(it);
}
