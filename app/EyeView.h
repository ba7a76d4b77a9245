// The panel of eyes: a grid of eye views at a pitch of 99 pixels (each 100
// wide, so neighbours share a row or column of pixels), the first of them the
// main eye, and a dragger in the bottom-right corner by which the user drags
// the panel out as a replicant. The panel archives itself as its eye count;
// a panel rebuilt from the archive makes fresh eyes.
//
// Thread rules: every operation runs on the thread of the window (or host)
// that owns the panel, or on its maker's before it is in a window. The eye
// views' watcher threads never call into the panel. The panel owns its
// children through the view hierarchy.
#ifndef VISTREL_EYE_VIEW_H
#define VISTREL_EYE_VIEW_H

#include "View.h"

class BDragger;
class BMessage;

class EyeView : public BView {
public:
	// A panel of eyeCount eyes in frame; none for a count of 0 or less.
	EyeView(BRect frame, int32 eyeCount);
	// A panel rebuilt from its archive with the count in "eyeNum" (2, the
	// program's own count, when the field is missing; at most kMaxEyes).
	// Its eyes, their watchers and its dragger are reserved from the
	// instantiation's budget first; without room it has none.
	explicit EyeView(BMessage* archive);
	virtual ~EyeView();

	// Null unless the archive names the class "EyeView".
	static BArchivable* Instantiate(BMessage* archive);
	// The view's own fields (never its children), "eyeNum", "class" and
	// "add_on"; B_BAD_VALUE for a null message, B_OK otherwise.
	status_t Archive(BMessage* archive, bool deep = true) const override;
	// B_ABOUT_REQUESTED opens the about box; every other message is
	// ignored.
	void MessageReceived(BMessage* message) override;

	// Builds the eyes and the dragger; called once, by a constructor.
	void InitFunc(int32 eyeCount);

	int32 EyeCount() const { return fEyeNum; }
	BDragger* Dragger() const { return fDragger; }

	// The eye count when an archive holds none.
	static constexpr int32 kDefaultEyes = 2;
	// The most eyes an archive may ask for; each has a thread of its own.
	static constexpr int32 kMaxEyes = 256;
	// Each eye's canvas side, and the distance from one eye to the next.
	static constexpr int32 kEyeSize = 100;
	static constexpr int32 kEyePitch = 99;
	// The dragger's side less one (its rectangle is inclusive).
	static constexpr int32 kDraggerExtent = 7;

private:
	int32 fEyeNum = 0;
	BDragger* fDragger = nullptr;
};

#endif
