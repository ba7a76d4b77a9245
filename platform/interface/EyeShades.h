// The eyeball's three colours and the brightness steps the renderer shades
// its polygons in. One table for the three users that must agree: the
// eyeball model paints its polygons in these colours, the shape model darkens
// a colour to one of these steps, and the screen palette keeps an exact entry
// for every step of every colour, so that neighbouring shades never merge.
#ifndef VISTREL_EYE_SHADES_H
#define VISTREL_EYE_SHADES_H

#include "GraphicsDefs.h"

struct EyeColor {
	uint8 red;
	uint8 green;
	uint8 blue;
};

constexpr EyeColor kEyeWhite = {220, 220, 220};
constexpr EyeColor kEyeIris = {65, 40, 255};
constexpr EyeColor kEyePupil = {32, 248, 32};
// In the palette's order.
constexpr EyeColor kEyeColors[] = {kEyeWhite, kEyeIris, kEyePupil};
constexpr int32 kEyeColorCount = sizeof(kEyeColors) / sizeof(kEyeColors[0]);

// A shade is a colour at step / kFullShade of its brightness, each component
// truncated: from kDarkestShade (the narrowest polygons) up to kFullShade.
constexpr int32 kDarkestShade = 10;
constexpr int32 kFullShade = 32;
constexpr int32 kShadeCount = kFullShade - kDarkestShade + 1;

constexpr uint8
shade_component(uint8 component, int32 step)
{
	return (uint8)(component * step / kFullShade);
}

// The opaque shade of color at step, kDarkestShade <= step <= kFullShade.
constexpr rgb_color
shade_of(EyeColor color, int32 step)
{
	return rgb_color{shade_component(color.red, step), shade_component(color.green, step),
		shade_component(color.blue, step), 255};
}

#endif
