/*
 * Renders an eye into an off-screen canvas of one byte per pixel, looks each byte up in the
 * screen's colour map, and compares lists of such pixels. One shape and one canvas live as long as
 * the object, so whatever a draw leaves in the shape carries into the next. The two comparison
 * functions stand apart and work on plain row-by-row pixel lists.
 */
#include "ReferenceEye.h"

#include "Bitmap.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"
#include "t3d.h"

#include <stdio.h>

ReferenceEye::ReferenceEye()
	: fCanvas(new T3d(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100))
	, fShape(new TShape(fCanvas))
{
	add_eye(fShape, 0, 0, 0, 100);
}

ReferenceEye::~ReferenceEye()
{
	// The shape was built on the canvas, so it goes first.
	delete fShape;
	delete fCanvas;
}

const std::vector<uint32>&
ReferenceEye::Draw(float roll, float pitch, float yaw)
{
	fCanvas->clear();
	// 49.5 is the midpoint of pixels 0 to 99.
	fShape->draw(roll, pitch, yaw, 49.5f, 49.5f);

	BScreen screen;
	const uint8* bits = (const uint8*)fCanvas->Bitmap()->Bits();
	// Rows may be padded, so they are stepped by this and not by the width.
	int32 bytesPerRow = fCanvas->Bitmap()->BytesPerRow();
	fLast.clear();
	for (int32 y = 0; y < 100; y++) {
		for (int32 x = 0; x < 100; x++) {
			rgb_color c = screen.ColorForIndex(bits[y * bytesPerRow + x]);
			fLast.push_back((uint32)c.red << 16 | (uint32)c.green << 8 | c.blue);
		}
	}
	return fLast;
}

std::vector<uint32>
expected_eye(float roll, float pitch, float yaw)
{
	ReferenceEye reference;
	// Draw returns a reference into the local object; returning by value copies the frame before
	// that object goes.
	return reference.Draw(roll, pitch, yaw);
}

std::string
frame_difference(const std::vector<uint32>& shown, const std::vector<uint32>& expected)
{
	if (shown.size() != expected.size())
		return "shown " + std::to_string(shown.size()) + " pixels, expected "
			+ std::to_string(expected.size());
	std::string text;
	int differing = 0;
	for (size_t i = 0; i < shown.size(); i++) {
		if (shown[i] == expected[i])
			continue;
		// Counting goes on past the eight pixels that are spelled out, so the total stays right.
		// Index 205 is reported as (5, 2).
		if (differing++ < 8) {
			char line[96];
			snprintf(line, sizeof(line), " (%zu, %zu) shown %06x expected %06x;", i % 100, i / 100,
				(unsigned)shown[i], (unsigned)expected[i]);
			text += line;
		}
	}
	if (differing == 0)
		return "";
	return std::to_string(differing) + " pixels differ:" + text;
}

double
frame_agreement(const std::vector<uint32>& shown, const std::vector<uint32>& expected)
{
	// The empty check also keeps the division below from being 0 / 0.
	if (shown.size() != expected.size() || shown.empty())
		return 0;
	size_t same = 0;
	for (size_t i = 0; i < shown.size(); i++)
		same += shown[i] == expected[i];
	return (double)same / (double)shown.size();
}
