// window-demo: a window that shows an 8-bit bitmap holding every palette
// index as a gradient, with a dragger in its corner; a click opens an alert
// and the window's title tells which button was chosen. Closing the window
// ends the program.
#include "Alert.h"
#include "Application.h"
#include "Bitmap.h"
#include "Dragger.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

#include <stdio.h>

namespace {

constexpr int32 kSide = 256;

class GradientView : public BView {
public:
	explicit GradientView(BRect frame)
		: BView(frame, "gradient", B_FOLLOW_NONE, B_WILL_DRAW)
		, fBitmap(BRect(0, 0, kSide - 1, kSide / 2 - 1), B_COLOR_8_BIT)
	{
		// Index i fills column i: the palette's order left to right.
		uint8* bits = static_cast<uint8*>(fBitmap.Bits());
		for (int32 y = 0; y < kSide / 2; y++) {
			for (int32 x = 0; x < kSide; x++)
				bits[y * fBitmap.BytesPerRow() + x] = (uint8)x;
		}
		SetViewColor(0, 0, 0);
	}

	void Draw(BRect) override
	{
		DrawBitmap(&fBitmap, BPoint(0, 0));
		SetHighColor(255, 255, 255);
		DrawString("Click for an alert", BPoint(8, kSide / 2 + 20));
	}

	void MouseDown(BPoint) override
	{
		BAlert* alert = new BAlert("Window demo",
			"Vistrel window demo\nA bitmap of all 256 palette indices.\nChoose a button:",
			"Cancel", "Okay");
		int32 choice = alert->Go();
		char title[64];
		snprintf(title, sizeof title, "Window demo: button %d", (int)choice);
		Window()->SetTitle(title);
	}

private:
	BBitmap fBitmap;
};

class DemoWindow : public BWindow {
public:
	DemoWindow()
		: BWindow(BRect(100, 100, 100 + kSide - 1, 100 + kSide / 2 + 31), "Window demo",
			B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_WILL_ACCEPT_FIRST_CLICK)
	{
		GradientView* view = new GradientView(Bounds());
		BRect bounds = view->Bounds();
		BDragger* dragger = new BDragger(BRect(bounds.right - 7, bounds.bottom - 7, bounds.right,
											 bounds.bottom),
			view, B_FOLLOW_NONE, B_WILL_DRAW);
		dragger->SetLowColor(0, 0, 0);
		view->AddChild(dragger);
		AddChild(view);
	}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
};

} // namespace

int
main()
{
	BApplication app("application/x-vnd.vistrel-window-demo");
	(new DemoWindow)->Show();
	app.Run();
	return 0;
}
