// The gaze angle: how far an eye turns about one axis to look at a pointer
// that lies an offset of d pixels from the eye's centre along the other
// axis. The angle is asin(|d| / 400), limited to 3π/8 (67.5°, reached at
// |d| ≈ 369.55), negative for a positive offset (a pointer right of or below
// the centre).
//
// The two axes are computed in different precisions, and the results may
// differ in the last bit of the float: the vertical path carries every
// intermediate value in 80-bit extended precision; the horizontal path
// rounds k = 160000 − d² to float, forms k × 160000 from it as a double and
// rounds its square root to float before the division. For |d| = 200 the
// vertical path gives 0.52359879 and the horizontal path 0.52359873.
#ifndef VISTREL_GAZE_H
#define VISTREL_GAZE_H

// The largest turn, the float nearest to 3π/8, and the double bound above
// which a computed angle is replaced by it.
constexpr float kGazeLimit = 1.1780972f;
constexpr double kGazeLimitBound = 1.1780972450961724;

// The pitch for a vertical offset (pointer below the centre: positive).
float gaze_angle_vertical(long double offset);
// The yaw for a horizontal offset (pointer right of the centre: positive).
float gaze_angle_horizontal(long double offset);

#endif
