#include "ShmImageRing.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Every ring holds at least this much, so that the small pictures of a
// running window make a sync rare even in a small window.
constexpr size_t kMinimumCapacity = 1 << 20;
// Pictures start on a cache line of their own.
constexpr size_t kAlignment = 64;

size_t
round_up(size_t value, size_t step)
{
	return (value + step - 1) / step * step;
}

// The attach's error trap. Attaches run one at a time, under the lock of
// their connection; but the handler is the process's and may be called, on
// another thread, for an error of another connection, which goes on to the
// handler that was there before.
std::atomic<Display*> sTrapDisplay{nullptr};
std::atomic<unsigned long> sTrapSerial{0};
std::atomic<bool> sTrapHit{false};
std::atomic<XErrorHandler> sPreviousHandler{nullptr};

int
trap_attach_error(Display* display, XErrorEvent* error)
{
	if (display == sTrapDisplay.load() && error->serial >= sTrapSerial.load()) {
		sTrapHit = true;
		return 0;
	}
	XErrorHandler previous = sPreviousHandler.load();
	return previous != nullptr ? previous(display, error) : 0;
}

} // namespace

bool
ShmImageRing::Usable(Display* display)
{
	if (!XShmQueryExtension(display))
		return false;
	sockaddr_storage address = {};
	socklen_t length = sizeof address;
	if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length)
		!= 0)
		return false;
	return address.ss_family == AF_UNIX;
}

ShmImageRing::ShmImageRing(Display* display, Visual* visual, int depth, std::atomic<bool>& usable)
	: fDisplay(display)
	, fVisual(visual)
	, fDepth(depth)
	, fUsable(usable)
{
}

ShmImageRing::~ShmImageRing()
{
	Detach();
}

XImage*
ShmImageRing::Begin(int width, int height, size_t minimumBytes)
{
	if (!fUsable.load(std::memory_order_relaxed))
		return nullptr;
	XImage* image = XShmCreateImage(fDisplay, fVisual, fDepth, ZPixmap, nullptr, &fSegment, width,
		height);
	if (image == nullptr)
		return nullptr;
	size_t bytes = (size_t)image->bytes_per_line * height;
	if (!fAttached || bytes > fCapacity) {
		Detach();
		size_t wanted = std::max({minimumBytes, 2 * bytes, kMinimumCapacity});
		if (!Attach(round_up(wanted, (size_t)sysconf(_SC_PAGESIZE)))) {
			XDestroyImage(image);
			return nullptr;
		}
	}
	size_t start = fHead;
	if (start + bytes > fCapacity) {
		// Every put so far has been carried out once the sync returns, so
		// the whole ring is free again.
		XSync(fDisplay, False);
		start = 0;
	}
	image->data = fSegment.shmaddr + start;
	fHead = round_up(start + bytes, kAlignment);
	return image;
}

void
ShmImageRing::Send(XImage* image, Drawable drawable, GC gc, int x, int y)
{
	XShmPutImage(fDisplay, drawable, gc, image, 0, 0, x, y, image->width, image->height, False);
	// The data belongs to the ring; XDestroyImage frees only the image.
	image->data = nullptr;
	XDestroyImage(image);
}

bool
ShmImageRing::Attach(size_t bytes)
{
	int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
	if (id < 0)
		return false;
	void* address = shmat(id, nullptr, 0);
	if (address == reinterpret_cast<void*>(-1)) {
		shmctl(id, IPC_RMID, nullptr);
		return false;
	}
	fSegment.shmid = id;
	fSegment.shmaddr = static_cast<char*>(address);
	fSegment.readOnly = True;

	XLockDisplay(fDisplay);
	// Errors of earlier requests go to the usual handler.
	XSync(fDisplay, False);
	sTrapDisplay = fDisplay;
	sTrapSerial = NextRequest(fDisplay);
	sTrapHit = false;
	sPreviousHandler = XSetErrorHandler(&trap_attach_error);
	bool attached = XShmAttach(fDisplay, &fSegment) != 0;
	XSync(fDisplay, False);
	attached = attached && !sTrapHit;
	fAttached = attached;
	bool works = attached && Probe();
	XSetErrorHandler(sPreviousHandler.load());
	sTrapDisplay = nullptr;
	XUnlockDisplay(fDisplay);

	// Marked for removal now that both sides hold it (or it failed): it goes
	// once the server detaches, or its connection ends, and this process
	// detaches, or ends.
	shmctl(id, IPC_RMID, nullptr);
	if (!works) {
		if (fAttached)
			Detach();
		else
			shmdt(address);
		fSegment = {};
		// A server that cannot or will not share this memory will not
		// share another segment either.
		fUsable = false;
		return false;
	}
	fCapacity = bytes;
	fHead = 0;
	return true;
}

void
ShmImageRing::Detach()
{
	if (!fAttached)
		return;
	// The server detaches after the puts that were asked for before; its
	// own mapping stays until then, whatever this process does with its.
	XShmDetach(fDisplay, &fSegment);
	XFlush(fDisplay);
	shmdt(fSegment.shmaddr);
	fSegment = {};
	fAttached = false;
	fCapacity = 0;
	fHead = 0;
}

bool
ShmImageRing::Probe()
{
	Window root = DefaultRootWindow(fDisplay);
	Pixmap pixmap = XCreatePixmap(fDisplay, root, 1, 1, fDepth);
	GC gc = XCreateGC(fDisplay, pixmap, 0, nullptr);
	bool works = false;
	XImage* image = XShmCreateImage(fDisplay, fVisual, fDepth, ZPixmap, fSegment.shmaddr,
		&fSegment, 1, 1);
	if (image != nullptr) {
		unsigned long pattern = 0xa55a3c96UL;
		if (fDepth < 32)
			pattern &= (1UL << fDepth) - 1;
		XPutPixel(image, 0, 0, pattern);
		XShmPutImage(fDisplay, pixmap, gc, image, 0, 0, 0, 0, 1, 1, False);
		XImage* back = XGetImage(fDisplay, pixmap, 0, 0, 1, 1, AllPlanes, ZPixmap);
		works = back != nullptr && XGetPixel(back, 0, 0) == pattern && !sTrapHit;
		if (back != nullptr)
			XDestroyImage(back);
		image->data = nullptr;
		XDestroyImage(image);
	}
	XFreeGC(fDisplay, gc);
	XFreePixmap(fDisplay, pixmap);
	return works;
}
