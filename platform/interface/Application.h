// The application: the looper that runs on the main thread. There is one per
// process, reachable as be_app.
#ifndef VISTREL_APPLICATION_H
#define VISTREL_APPLICATION_H

#include "Looper.h"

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
