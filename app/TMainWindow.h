// The program's main window: a single-window application's window holding
// the panel of eyes, shown as soon as it is built.
//
// Thread rules: as SmartSingleWindow's; the constructor runs on the main
// thread and starts the window's thread by showing the window.
#ifndef VISTREL_TMAIN_WINDOW_H
#define VISTREL_TMAIN_WINDOW_H

#include "SmartSingleWindow.h"

class EyeView;

class TMainWindow : public SmartSingleWindow {
public:
	// A window at frame with a panel of eyeCount eyes filling it, shown.
	TMainWindow(BRect frame, int32 eyeCount, const char* title, window_type type, int32 flags);
	virtual ~TMainWindow();

	// The panel, or null when it could not be made. Valid while the window
	// lives.
	EyeView* Panel() const { return fPanel; }

private:
	EyeView* fPanel = nullptr;
};

#endif
