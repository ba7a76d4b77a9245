/*
 * Renders one eye off screen as palette indices and turns it into true-colour icons with alpha.
 * set_eye_icons() asks draw_eye_icon() for each size, and that calls draw_eye() afresh at scale 1
 * and averages the 100 × 100 result down or up. No state is kept between calls, and a failure at
 * any size ends the work before the application is given an icon.
 */
#include "EyeIcon.h"

#include "Application.h"
#include "Bitmap.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"
#include "t3d.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr int32 kMaxIconSide = 1024;

} // namespace

status_t
draw_eye(float roll, float pitch, float yaw, std::vector<uint8>* indices, int32 scale)
{
	T3d canvas(BRect(0, 0, kEyePictureSide - 1, kEyePictureSide - 1), B_FOLLOW_NONE,
		kEyePictureSide, kEyePictureSide, scale);
	// The canvas reports the scale it really took; a difference means the request was not served.
	if (canvas.PixelScale() != scale)
		return B_BAD_VALUE;
	std::unique_ptr<TShape> shape(new (std::nothrow) TShape(&canvas));
	if (shape == nullptr || canvas.Bitmap() == nullptr)
		return B_NO_MEMORY;
	add_eye(shape.get(), 0, 0, 0, kEyePictureSide);
	canvas.clear();
	shape->draw(roll, pitch, yaw, kEyePictureSide * 0.5f - 0.5f, kEyePictureSide * 0.5f - 0.5f);

	const BBitmap* bitmap = canvas.Bitmap();
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	const int32 side = kEyePictureSide * scale;
	indices->resize((size_t)side * side);
	// Copied row by row because the bitmap's rows may be longer than the picture's.
	for (int32 y = 0; y < side; y++)
		memcpy(indices->data() + (size_t)y * side, bits + (size_t)y * bitmap->BytesPerRow(),
			side);
	return B_OK;
}

BBitmap*
draw_eye_icon(int32 side)
{
	if (side < 1 || side > kMaxIconSide)
		return nullptr;
	std::vector<uint8> indices;
	if (draw_eye(kEyeIconAngles[0], kEyeIconAngles[1], kEyeIconAngles[2], &indices) != B_OK)
		return nullptr;
	BBitmap* icon = new (std::nothrow) BBitmap(BRect(0, 0, side - 1, side - 1), B_RGBA32);
	if (icon == nullptr || icon->InitCheck() != B_OK) {
		delete icon;
		return nullptr;
	}

	BScreen screen;
	// In units of 1 / side of a picture pixel, icon pixel i covers the
	// picture from i · 100 to (i + 1) · 100: whole numbers throughout.
	const int32 span = kEyePictureSide;
	uint8* bits = static_cast<uint8*>(icon->Bits());
	for (int32 iy = 0; iy < side; iy++) {
		int32 top = iy * span;
		int32 bottom = top + span;
		for (int32 ix = 0; ix < side; ix++) {
			int32 left = ix * span;
			int32 right = left + span;
			int64 red = 0, green = 0, blue = 0, covered = 0;
			// At side 16, icon row 1 spans 100 to 200 and meets picture rows 6 to 12: 12 units of
			// row 6, 16 of each of rows 7 to 11 and 8 of row 12, 100 in all.
			for (int32 py = top / side; py * side < bottom; py++) {
				int32 rows = std::min(bottom, (py + 1) * side) - std::max(top, py * side);
				for (int32 px = left / side; px * side < right; px++) {
					uint8 index = indices[(size_t)py * kEyePictureSide + px];
					// Background adds to neither colour nor coverage, so it lowers alpha without
					// darkening the edge.
					if (index == 0)
						continue;
					int32 weight = rows
						* (std::min(right, (px + 1) * side) - std::max(left, px * side));
					rgb_color color = screen.ColorForIndex(index);
					red += (int64)color.red * weight;
					green += (int64)color.green * weight;
					blue += (int64)color.blue * weight;
					covered += weight;
				}
			}
			// B_RGBA32 lies in memory as blue, green, red, alpha; the
			// colour is the eye's alone (not premultiplied), rounded.
			uint8* p = bits + (size_t)iy * icon->BytesPerRow() + 4 * (size_t)ix;
			int64 whole = (int64)span * span;
			// Without this exit the divisions below would be by zero.
			if (covered == 0) {
				p[0] = p[1] = p[2] = p[3] = 0;
				continue;
			}
			p[0] = (uint8)((blue + covered / 2) / covered);
			p[1] = (uint8)((green + covered / 2) / covered);
			p[2] = (uint8)((red + covered / 2) / covered);
			p[3] = (uint8)((covered * 255 + whole / 2) / whole);
		}
	}
	return icon;
}

status_t
set_eye_icons(BApplication* app)
{
	// Owns the bitmaps until return, early returns included; list only borrows them.
	std::vector<std::unique_ptr<BBitmap>> icons;
	std::vector<const BBitmap*> list;
	for (int32 side : kEyeIconSizes) {
		icons.emplace_back(draw_eye_icon(side));
		if (icons.back() == nullptr)
			return B_NO_MEMORY;
		list.push_back(icons.back().get());
	}
	return app->SetIcons(list.data(), (int32)list.size());
}
