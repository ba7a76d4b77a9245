// The application: the looper that runs on the main thread. There is one per
// process, reachable as be_app.
//
// Thread rules: the application's loop runs on the thread that calls Run(),
// dispatching under the looper's lock as every looper does (Looper.h). A
// mutex of the application's own guards its list of windows: every thread
// that makes or deletes a window takes it (AddWindow, RemoveWindow), as do
// CountWindows() and WindowAt(), which any thread may call. QuitRequested()
// and the destructor try each window's lock while they hold the list, so
// that no window is deleted under them (a window deletes itself only with
// its lock held, and takes the list to leave it); they never wait for a
// window's lock longer than a quarter of a second with the list held.
// Whether a quit was granted, and the rest of the application's state,
// belong to the application's thread. Quit() from another thread asks the
// loop to end. The destructor closes the windows still open, each on its
// own thread, waiting for them within a bound, and then the display.
//
// When the display goes away (the X server ends, or closes the program's
// connection), a thread of the display says so in one line on standard
// error, naming the display, and posts B_QUIT_REQUESTED to the application,
// which asks its windows as at any quit: they save what they keep from what
// they last knew, and close. A program made with the constructor that ends
// the process when there is no display also ends it then, with status 1,
// from the destructor, once the display is closed.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_APPLICATION_H
#define VISTREL_APPLICATION_H

#include "Looper.h"

class BBitmap;
class BWindow;

class VISTREL_EXPORT BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	// Runs the application loop on the calling thread; returns once a
	// B_QUIT_REQUESTED was granted by QuitRequested() and every window is
	// gone.
	thread_id Run() override;
	void Quit() override;
	bool QuitRequested() override;
	virtual void ReadyToRun();
	virtual void AboutRequested();

	const char* Signature() const;
	// The pictures that window systems show for the application's windows
	// (task bars, window lists, switchers): B_RGBA32 bitmaps, one for each
	// size, copied. The windows on the screen and those shown later carry
	// them. B_BAD_VALUE for no bitmaps or one that is not a valid B_RGBA32
	// bitmap (nothing changes then), B_NO_INIT without a display.
	status_t SetIcons(const BBitmap* const* icons, int32 count);
	status_t InitCheck() const;
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	// Platform-internal: windows report their birth and death.
	void AddWindow(BWindow* window);
	void RemoveWindow(BWindow* window);

private:
	static void AfterDispatch(BLooper* looper);

	struct AppData;
	AppData* fAppData;
};

extern VISTREL_EXPORT BApplication* be_app;

#endif
