// The eyeball model: the front hemisphere of a sphere as six rings of ten
// points around a front pole, joined by five bands of quadrilaterals (three
// light grey for the white, two blue for the iris) and closed by a fan of
// green triangles, the pupil. Open at the back.
#ifndef VISTREL_EYE_GEOMETRY_H
#define VISTREL_EYE_GEOMETRY_H

#include "GraphicsDefs.h"

class TShape;

// Appends one eyeball centred on (x, y, z) with radius r, its pupil facing
// +z: 61 points (the pole, then rings 0 to 5 from the rim inward) and 60
// polygons (bands 0 to 4, then the fan), numbered from the shape's next free
// point on.
void add_eye(TShape* shape, float x, float y, float z, float r);

// The opaque colour {red, green, blue, 255}.
rgb_color make_color(uchar red, uchar green, uchar blue);

#endif
