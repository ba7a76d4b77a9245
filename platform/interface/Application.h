// The application: the looper that runs on the main thread. There is one per
// process, reachable as be_app.
#ifndef VISTREL_APPLICATION_H
#define VISTREL_APPLICATION_H

#include "Looper.h"

class BBitmap;
class BWindow;

class BApplication : public BLooper {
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

extern BApplication* be_app;

#endif
