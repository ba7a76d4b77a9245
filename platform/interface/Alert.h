// A modal alert window with a text (one or more lines) and up to three
// buttons; the last button is the default one.
//
// Thread rules: the alert is a window with a thread of its own, started by
// Go(). The thread that calls Go() waits on a semaphore until the alert's
// thread has recorded the button chosen and the alert has deleted itself;
// it never touches the alert after that. Closing the alert by its close box
// counts as Escape.
#ifndef VISTREL_ALERT_H
#define VISTREL_ALERT_H

#include "Window.h"

typedef enum {
	B_WIDTH_AS_USUAL = 0,
	B_WIDTH_FROM_WIDEST = 1,
	B_WIDTH_FROM_LABEL = 2,
} button_width;

typedef enum {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT = 1,
	B_IDEA_ALERT = 2,
	B_WARNING_ALERT = 3,
	B_STOP_ALERT = 4,
} alert_type;

class VISTREL_EXPORT BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
		const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// Shows the alert, blocks the calling thread until a button is chosen
	// (a click, Enter for the last button, Escape for the first), deletes the
	// alert and returns the button's index. The alert runs on its own thread,
	// so Go() may be called from a window's thread; the alert then belongs
	// to that window (the window system keeps it above the window and gives
	// it no task-bar entry of its own) and shows centred over the window,
	// within the window's monitor. Any other alert shows over the primary
	// monitor, centred across it and a third of the way down. An alert
	// whose title is empty is titled with the application's name on the
	// screen (its title bar, window lists); Title() stays empty.
	int32 Go();

	const char* Text() const;
	int32 CountButtons() const;
	const char* ButtonLabel(int32 index) const;
	alert_type AlertType() const;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;

	// Platform-internal: a button was chosen, on the alert's thread.
	void Choose(int32 index);

private:
	// Moves the alert to its place over the owner (over the primary monitor
	// for NULL).
	void PlaceOver(BWindow* owner);

	struct AlertData;
	AlertData* fAlertData;
};

#endif
