// The frames that an eye view shows, drawn by the renderer for comparison
// with what a window or the screen shows.
#ifndef VISTREL_TESTS_REFERENCE_EYE_H
#define VISTREL_TESTS_REFERENCE_EYE_H

#include "SupportDefs.h"

#include <string>
#include <vector>

class T3d;
class TShape;

// The frames, as 0x00RRGGBB pixels, that an eye view shows: its eyeball
// drawn by the renderer around the centre of a 100 × 100 canvas. A shape
// starts each depth sort from the order that its previous frame left, so a
// reference eye must draw the same frames in the same order as the eye it
// stands for.
class ReferenceEye {
public:
	ReferenceEye();
	~ReferenceEye();
	// Draws the next frame and returns it.
	const std::vector<uint32>& Draw(float roll, float pitch, float yaw);
	// The frame drawn last.
	const std::vector<uint32>& Last() const { return fLast; }

private:
	T3d* fCanvas;
	TShape* fShape;
	std::vector<uint32> fLast;
};

// The first frame of a fresh eye for the angles.
std::vector<uint32> expected_eye(float roll, float pitch, float yaw);

// Where two frames of the same size differ, as a failure message; empty
// when they are the same.
std::string frame_difference(const std::vector<uint32>& shown,
	const std::vector<uint32>& expected);

// The share of pixels, from 0 to 1, in which two frames of the same size
// agree; 0 when their sizes differ.
double frame_agreement(const std::vector<uint32>& shown, const std::vector<uint32>& expected);

#endif
