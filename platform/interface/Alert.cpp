#include "Alert.h"

#include "Application.h"
#include "LooperData.h"
#include "Message.h"
#include "Screen.h"
#include "View.h"
#include "DisplayBackEnd.h"
#include "TextRasterizer.h"
#include "WindowData.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kPadding = 12;
constexpr float kButtonHeight = 24;
constexpr float kButtonSpacing = 8;
constexpr float kButtonMinWidth = 75;
constexpr float kMinWidth = 310;
constexpr float kIconWidth = 34;
constexpr rgb_color kPanel = {216, 216, 216, 255};

std::vector<std::string>
split_lines(const char* text)
{
	std::vector<std::string> lines;
	std::string line;
	for (const char* p = text != nullptr ? text : ""; *p != '\0'; p++) {
		if (*p == '\n') {
			lines.push_back(line);
			line.clear();
		} else {
			line += *p;
		}
	}
	if (!line.empty() || lines.empty())
		lines.push_back(line);
	return lines;
}

// The window whose thread is the caller's, or NULL.
BWindow*
window_of_this_thread()
{
	if (be_app == nullptr)
		return nullptr;
	thread_id self = find_thread(nullptr);
	for (int32 i = 0;; i++) {
		BWindow* window = be_app->WindowAt(i);
		if (window == nullptr)
			return nullptr;
		if (window->Thread() == self)
			return window;
	}
}

// The monitor that shows most of the frame; the primary one (the first)
// when none shows any of it.
BRect
monitor_of(const std::vector<BRect>& monitors, BRect frame)
{
	BRect best = monitors.front();
	float bestArea = 0;
	for (const BRect& monitor : monitors) {
		BRect shared = monitor & frame;
		float area = shared.IsValid() ? (shared.Width() + 1) * (shared.Height() + 1) : 0;
		if (area > bestArea) {
			best = monitor;
			bestArea = area;
		}
	}
	return best;
}

} // namespace

struct VISTREL_HIDDEN BAlert::AlertData {
	char* text = nullptr;
	std::vector<std::string> labels;
	std::vector<std::string> lines;
	std::vector<BRect> buttons;
	alert_type type = B_INFO_ALERT;
	// Set by Go(): where the choice goes and whom to wake. Both belong to
	// the Go() caller, which waits until the alert is gone.
	int32* result = nullptr;
	sem_id done = -1;
	bool chosen = false;
};

namespace {

// The alert's content: the text, a mark of its kind, and the buttons.
class AlertView : public BView {
public:
	AlertView(BRect frame, BAlert* alert, const std::vector<std::string>* lines,
		const std::vector<std::string>* labels, const std::vector<BRect>* buttons, alert_type type)
		: BView(frame, "alert view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
		, fAlert(alert)
		, fLines(lines)
		, fLabels(labels)
		, fButtons(buttons)
		, fType(type)
	{
		SetViewColor(kPanel);
	}

	void Draw(BRect) override
	{
		float left = kPadding;
		if (fType != B_EMPTY_ALERT) {
			// A plain coloured mark stands for the alert's kind.
			static const rgb_color kMarks[] = {{0, 0, 0, 255}, {64, 96, 200, 255},
				{240, 200, 40, 255}, {240, 160, 0, 255}, {200, 40, 40, 255}};
			SetHighColor(kMarks[std::clamp<int>(fType, 0, 4)]);
			FillRect(BRect(kPadding, kPadding, kPadding + 23, kPadding + 23));
			left += kIconWidth;
		}
		float lineHeight = (float)TextRasterizer::LineHeight();
		SetHighColor(0, 0, 0);
		for (size_t i = 0; i < fLines->size(); i++) {
			DrawString((*fLines)[i].c_str(),
				BPoint(left, kPadding + lineHeight * (float)(i + 1) - 3));
		}
		for (size_t i = 0; i < fButtons->size(); i++) {
			BRect r = (*fButtons)[i];
			SetHighColor(244, 244, 244);
			FillRect(r);
			SetHighColor(96, 96, 96);
			StrokeRect(r);
			if (i + 1 == fButtons->size()) {
				// The default button carries a second frame.
				BRect outer = r;
				outer.InsetBy(-2, -2);
				SetHighColor(0, 0, 0);
				StrokeRect(outer);
			}
			const char* label = (*fLabels)[i].c_str();
			float width = StringWidth(label);
			SetHighColor(0, 0, 0);
			DrawString(label,
				BPoint(std::floor(r.left + (r.Width() - width) / 2),
					std::floor(r.top + r.Height() / 2 + 5)));
		}
	}

	void MouseDown(BPoint where) override
	{
		for (size_t i = 0; i < fButtons->size(); i++) {
			if ((*fButtons)[i].Contains(where)) {
				fAlert->Choose((int32)i);
				return;
			}
		}
	}

private:
	BAlert* fAlert;
	const std::vector<std::string>* fLines;
	const std::vector<std::string>* fLabels;
	const std::vector<BRect>* fButtons;
	alert_type fType;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	: BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_WILL_ACCEPT_FIRST_CLICK)
	, fAlertData(new AlertData)
{
	AlertData* data = fAlertData;
	data->text = strdup(text != nullptr ? text : "");
	data->type = type;
	for (const char* label : {button0, button1, button2}) {
		if (label == nullptr)
			break;
		data->labels.push_back(label);
	}
	if (data->labels.empty())
		data->labels.push_back("OK");
	data->lines = split_lines(data->text);

	// Layout: the text above, the buttons in a row at the bottom right.
	float textWidth = 0;
	for (const std::string& line : data->lines)
		textWidth = std::max(textWidth, (float)TextRasterizer::Measure(line.c_str()));
	float iconWidth = type != B_EMPTY_ALERT ? kIconWidth : 0;
	std::vector<float> widths;
	float widest = 0;
	for (const std::string& label : data->labels) {
		float w = (float)TextRasterizer::Measure(label.c_str()) + 24;
		if (width == B_WIDTH_AS_USUAL)
			w = std::max(w, kButtonMinWidth);
		widths.push_back(w);
		widest = std::max(widest, w);
	}
	if (width == B_WIDTH_FROM_WIDEST)
		std::fill(widths.begin(), widths.end(), widest);
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonSpacing * (float)(widths.size() - 1);

	float lineHeight = (float)TextRasterizer::LineHeight();
	float windowWidth = std::max({kMinWidth, textWidth + iconWidth + 2 * kPadding,
		buttonsWidth + 2 * kPadding});
	float textHeight = std::max(lineHeight * (float)data->lines.size(),
		iconWidth > 0 ? 24.f : 0.f);
	float windowHeight = kPadding + textHeight + kPadding + kButtonHeight + kPadding;
	float x = windowWidth - kPadding;
	data->buttons.resize(widths.size());
	for (size_t i = widths.size(); i-- > 0;) {
		data->buttons[i] = BRect(x - widths[i] + 1, windowHeight - kPadding - kButtonHeight, x,
			windowHeight - kPadding - 1);
		x -= widths[i] + kButtonSpacing;
	}

	ResizeTo(std::floor(windowWidth) - 1, std::floor(windowHeight) - 1);
	PlaceOver(nullptr);
	AddChild(new AlertView(Bounds(), this, &data->lines, &data->labels, &data->buttons, type));
}

BAlert::~BAlert()
{
	AlertData* data = fAlertData;
	if (DisplayBackEnd* display = DisplayBackEnd::Current())
		display->AlertGone(this);
	// The views go with the window, after this body; they only read the
	// alert's data from the alert's thread, which is here now.
	if (data->done >= 0)
		release_sem(data->done);
	free(data->text);
	delete data;
	fAlertData = nullptr;
}

int32
BAlert::Go()
{
	int32 result = -1;
	sem_id done = create_sem(0, "alert done");
	if (done < 0) {
		Quit();
		return -1;
	}
	fAlertData->done = done;
	fAlertData->result = &result;
	// An alert started by a window belongs to it: it stays above it, and
	// shows over the monitor that the window is on.
	if (BWindow* owner = window_of_this_thread()) {
		if (!Data()->everShown)
			Data()->transientFor = owner;
		PlaceOver(owner);
	}
	if (DisplayBackEnd* display = DisplayBackEnd::Current()) {
		DisplayBackEnd::AlertReport report;
		report.title = Title() != nullptr ? Title() : "";
		report.text = Text() != nullptr ? Text() : "";
		for (int32 i = 0; i < CountButtons(); i++)
			report.buttons.push_back(ButtonLabel(i));
		report.choose = [this](int32 index) {
			BMessage choose(kAlertChoose);
			choose.AddInt32("index", index);
			return PostMessage(&choose);
		};
		display->AlertShown(this, report);
	}
	Show();
	// Only a deleted semaphore or a kill ends the wait early; either way the
	// alert is left to close by itself.
	status_t status;
	do {
		status = acquire_sem(done);
	} while (status == B_INTERRUPTED && !thread_was_killed(find_thread(nullptr)));
	delete_sem(done);
	return result;
}

void
BAlert::PlaceOver(BWindow* owner)
{
	std::vector<BRect> monitors = BScreen().MonitorFrames();
	if (monitors.empty())
		monitors.push_back(BRect(0, 0, 1279, 1023));
	BRect frame = Frame();
	float width = frame.Width() + 1;
	float height = frame.Height() + 1;
	if (owner == nullptr) {
		// Centred across the primary monitor, a third of the way down;
		// never beyond its left or top edge, so never across two.
		BRect monitor = monitors.front();
		float left = monitor.left + std::max(0.f, std::floor((monitor.Width() + 1 - width) / 2));
		float top = monitor.top + std::max(0.f, std::floor((monitor.Height() + 1 - height) / 3));
		MoveTo(left, top);
		return;
	}
	// Centred over the owner, moved into the owner's monitor where that
	// would take it beyond an edge, and never beyond the monitor's left or
	// top edge. The owner's frame is read under its own mutex; the owner's
	// thread is the caller.
	BRect over = owner->Frame();
	BRect monitor = monitor_of(monitors, over);
	float left = std::floor(over.left + (over.Width() + 1 - width) / 2);
	float top = std::floor(over.top + (over.Height() + 1 - height) / 2);
	left = std::max(monitor.left, std::min(left, monitor.right + 1 - width));
	top = std::max(monitor.top, std::min(top, monitor.bottom + 1 - height));
	MoveTo(left, top);
}

const char*
BAlert::Text() const
{
	return fAlertData->text;
}

int32
BAlert::CountButtons() const
{
	return (int32)fAlertData->labels.size();
}

const char*
BAlert::ButtonLabel(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return nullptr;
	return fAlertData->labels[index].c_str();
}

alert_type
BAlert::AlertType() const
{
	return fAlertData->type;
}

void
BAlert::Choose(int32 index)
{
	AlertData* data = fAlertData;
	if (data->chosen || index < 0 || index >= CountButtons())
		return;
	data->chosen = true;
	if (data->result != nullptr)
		*data->result = index;
	Quit();
}

void
BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == kAlertChoose) {
		int32 index = -1;
		if (message->FindInt32("index", &index) == B_OK)
			Choose(index);
		return;
	}
	if (message->what == B_KEY_DOWN) {
		const char* bytes = nullptr;
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr) {
			if (strcmp(bytes, "\n") == 0 || strcmp(bytes, "\r") == 0)
				Choose(CountButtons() - 1);
			else if (strcmp(bytes, "\x1b") == 0)
				Choose(0);
		}
		return;
	}
	BWindow::DispatchMessage(message, handler);
}

bool
BAlert::QuitRequested()
{
	// The close box, or the application quitting, answers as Escape.
	if (!fAlertData->chosen) {
		fAlertData->chosen = true;
		if (fAlertData->result != nullptr)
			*fAlertData->result = 0;
	}
	return true;
}
