// BWindow's acceptance of dropped messages. Delivery itself lies with the
// display back ends (display/DragAndDrop).
#include "Window.h"

#include "WindowData.h"

void
BWindow::SetAcceptsDrops(bool accepts)
{
	WindowData* data = fWindowData;
	if (data->acceptsDrops.exchange(accepts) == accepts)
		return;
	// A window not yet shown tells its server window when it makes it.
	if (data->surface != nullptr)
		data->surface->SetAcceptsDrops(accepts);
}

bool
BWindow::AcceptsDrops() const
{
	return fWindowData->acceptsDrops.load();
}
