// A polygon model: points in model space and flat-coloured triangles and
// quadrilaterals joining them, drawn into one canvas. Every frame the points
// are rotated by three angles and projected with a perspective divide, all in
// 32-bit fixed point; the polygons are sorted by mean depth and painted far
// to near, each in its colour darkened by a shading term and matched to the
// screen's palette.
//
// Thread rules: a shape has no lock; one thread at a time uses it and the
// canvas it draws into (an eye view's watcher). It reads the canvas's window
// and that window's screen without the window's lock.
#ifndef VISTREL_SHAPE_H
#define VISTREL_SHAPE_H

#include "GraphicsDefs.h"
#include "polygon_setup.h"

class T3d;

// One point of a shape: its stored coordinates (model units times 64), its
// last projection (pixels from the drawing centre; depth in model units,
// larger nearer the viewer) and, after a draw, the canvas pixel it was drawn
// at.
struct ShapePoint {
	int32 x, y, z;
	int32 proj_x, proj_y, depth;
	CanvasPoint canvas;
};

// One polygon of a shape: its corners' point indices in outline order (vert3
// = vert4 for a triangle), its base colour and its key at the last sort.
struct ShapePoly {
	int32 vert1, vert2, vert3, vert4;
	rgb_color color;
	int32 mid;
};

// One field of every record of a table, indexed as an array of that field:
// a shape's x[i] is the x of its point i.
template<typename Record, typename Field, Field Record::*kMember>
class TableColumn {
public:
	explicit TableColumn(Record* records)
		: fRecords(records)
	{
	}
	Field& operator[](int32 i) const { return fRecords[i].*kMember; }

private:
	Record* fRecords;
};

class TShape {
public:
	static constexpr int32 kCapacity = 5000;

	// An empty shape that draws into target (not owned), its canvas.
	explicit TShape(T3d* target);
	virtual ~TShape();

	// Appends a point stored as x, y and z times 64 and returns its index;
	// -1 when the shape already holds kCapacity points.
	int32 add_point(int32 x, int32 y, int32 z);
	// Appends a polygon with corners a, b, c, d in outline order (d = c
	// makes the triangle a, b, c) and base colour color. Nothing is added
	// when the shape already holds kCapacity polygons or a corner is not an
	// index below kCapacity.
	void add_poly(int32 a, int32 b, int32 c, int32 d, rgb_color color);

	// Rotates (roll about the viewing axis, then yaw, then pitch, in
	// radians) and projects every point into proj_x, proj_y and depth.
	void change_view_point(float roll, float pitch, float yaw);

	// One frame's factors: 65535 × the cosine and sine of each angle,
	// truncated, so 16 fractional bits.
	struct ViewFactors {
		int32 cos_roll, sin_roll;
		int32 cos_pitch, sin_pitch;
		int32 cos_yaw, sin_yaw;
	};
	// Every stage of one point's transform, in stored units (model units
	// times 64): after the roll (x1, y1), the yaw (x2, z2) and the pitch
	// (y3, z3), and the perspective divisor.
	struct ViewPoint {
		int32 x1, y1;
		int32 x2, z2;
		int32 y3, z3;
		int32 divisor;
	};
	static ViewFactors view_factors(float roll, float pitch, float yaw);
	static ViewPoint transform_point(const ViewFactors& factors, int32 x, int32 y, int32 z);
	// The mean depth of polygon i; a triangle's third corner counts twice.
	int32 calc_mid(int32 i);
	// Sorts the polygon table far to near, starting from its present order.
	void sort_polys();
	// The palette index in which polygon i is painted: color darkened the
	// narrower the polygon's diagonal is across the canvas.
	uint8 calc_color(int32 i, rgb_color color);
	// Draws the shape with the model origin at canvas point (cx, cy); the
	// canvas is not cleared first. A canvas in no window uses the palette
	// of the default screen.
	void draw(float roll, float pitch, float yaw, float cx, float cy);

	int32 CountPoints() const { return num_points; }
	int32 CountPolys() const { return num_polys; }

	TShape(const TShape&) = delete;
	TShape& operator=(const TShape&) = delete;

	// The model, public for the eye geometry's and the tests' inspection:
	// the point and polygon tables, and each of their fields as an array
	// over the table's kCapacity entries. Sorting moves whole polygons.
	// Both tables hold kCapacity entries from the start, in one anonymous
	// mapping: every entry reads 0 until it is written, and pages never
	// written cost nothing, so a shape pays for the points and polygons it
	// uses. NULL tables when the mapping could not be made; the shape then
	// takes no points and no polygons.
	T3d* canvas;
	int32 num_points = 0;
	int32 num_polys = 0;
	// The highest point index that a polygon names, -1 before the first.
	int32 highest_corner = -1;
	ShapePoint* const points;
	ShapePoly* const polys;
	const TableColumn<ShapePoint, int32, &ShapePoint::x> x{points};
	const TableColumn<ShapePoint, int32, &ShapePoint::y> y{points};
	const TableColumn<ShapePoint, int32, &ShapePoint::z> z{points};
	const TableColumn<ShapePoint, int32, &ShapePoint::proj_x> proj_x{points};
	const TableColumn<ShapePoint, int32, &ShapePoint::proj_y> proj_y{points};
	const TableColumn<ShapePoint, int32, &ShapePoint::depth> depth{points};
	const TableColumn<ShapePoly, int32, &ShapePoly::vert1> vert1{polys};
	const TableColumn<ShapePoly, int32, &ShapePoly::vert2> vert2{polys};
	const TableColumn<ShapePoly, int32, &ShapePoly::vert3> vert3{polys};
	const TableColumn<ShapePoly, int32, &ShapePoly::vert4> vert4{polys};
	const TableColumn<ShapePoly, rgb_color, &ShapePoly::color> color{polys};
	const TableColumn<ShapePoly, int32, &ShapePoly::mid> mid{polys};

private:
	struct Tables;
	TShape(T3d* target, Tables* tables);
};

#endif
