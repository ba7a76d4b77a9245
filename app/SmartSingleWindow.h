// The window of a single-window application: closing it quits the whole
// program. It reopens where the user left it: its constructor moves it to
// the position saved under its title in the program's settings, and closing
// it saves its frame there. A closed window leaves the screen at once; the
// save that follows waits at most ten seconds for another process that
// holds the settings file, and then says in one line that the place was not
// saved (TBoundedSave).
//
// Thread rules: built on the thread that makes it (the main thread, before
// Show()); QuitRequested runs on the window's own thread with the window
// locked. fTitle is written once, in the constructor.
#ifndef VISTREL_SMART_SINGLE_WINDOW_H
#define VISTREL_SMART_SINGLE_WINDOW_H

#include "Window.h"

class SmartSingleWindow : public BWindow {
public:
	SmartSingleWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~SmartSingleWindow();

	// Saves the frame under the title, asks the application to quit and
	// lets the window close: always true.
	bool QuitRequested() override;

	// The title as copied, the key of the saved frame.
	const char* SavedTitle() const { return fTitle; }

	static constexpr size_t kTitleSize = 132;

private:
	// Moves the window to the saved position, if there is one.
	void RestoreFrame();
	// Reads the frame, takes the window off the screen, writes the frame
	// under the title and saves the set within the bound, saying on
	// standard output what failed.
	void StoreFrame();

	char fTitle[kTitleSize] = {};
};

#endif
