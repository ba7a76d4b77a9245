// The program's icon: one eyeball as an eye view draws it, looking a little
// aside, on a transparent background.
//
// draw_eye() renders the eye alone, as render-eye does: a 100 × 100 canvas
// in no window, shown through the screen palette. draw_eye_icon() takes that
// picture at the icon's angles, makes the canvas background (palette index
// 0, which no shade of the eye uses) transparent, and resamples it to the
// icon's size by area: an icon pixel covers a square of the picture, its
// colour is the mean of the eye pixels in the square, weighted by how much
// of each the square covers, and its alpha is the share of the square that
// the eye covers. So edges are soft at every size, and the eye's inside keeps
// the palette's colours wherever a square lies within one facet.
//
// Thread rules: none; every call draws into its own canvas.
#ifndef VISTREL_EYE_ICON_H
#define VISTREL_EYE_ICON_H

#include "GraphicsDefs.h"

#include <vector>

class BApplication;
class BBitmap;

// Constants of internal linkage: an inline variable that an image uses
// would keep the image from ever being unloaded (a unique symbol).
// The side of draw_eye()'s picture, the side of an eye view's canvas.
constexpr int32 kEyePictureSide = 100;
// The sizes the icon is installed and given to window systems in.
constexpr int32 kEyeIconSizes[] = {16, 32, 48, 128};
// The icon's angles (roll, pitch, yaw), in radians.
constexpr float kEyeIconAngles[3] = {0, 0.25f, -0.35f};

// The eye at the angles: kEyePictureSide² palette indices, row after row, 0
// for the background; at a scale N, the eye rendered at N times the size,
// (N · kEyePictureSide)² indices, as an eye view draws it at the display's
// scale N (N up to T3d::kMaxPixelScale). B_NO_MEMORY when the canvas cannot
// be made, B_BAD_VALUE for a scale the renderer does not serve.
status_t draw_eye(float roll, float pitch, float yaw, std::vector<uint8>* indices,
	int32 scale = 1);

// The icon, side × side pixels in B_RGBA32, from the eye at the icon's
// angles; NULL when out of memory or for a side outside 1 to 1024.
BBitmap* draw_eye_icon(int32 side);

// Gives the application the icon in every size of kEyeIconSizes, for the
// window system to show with its windows; what BApplication::SetIcons
// returns, or B_NO_MEMORY.
status_t set_eye_icons(BApplication* app);

#endif
