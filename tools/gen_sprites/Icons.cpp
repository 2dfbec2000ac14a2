/*
 * Builds pictograms as signed distance functions by combining primitives from Painter.h with
 * union, intersection and subtraction. Coordinates are laid out for a box of 100 units with y
 * growing down, so a larger y is lower and angles turn clockwise. The functions share no state;
 * they return a closure that the caller places, scales and fills. Order inside a function matters:
 * a cut made before a union leaves parts joined later whole, while a cut made last goes through
 * everything.
 */
#include "Icons.h"

#include <cmath>

namespace icons {
using namespace paint;

namespace {
vec2 Dir(float deg) { return {std::cos(deg * 3.14159265f / 180), std::sin(deg * 3.14159265f / 180)}; }
// Pie slice as a polygon: the centre, then nine points along the rim joined by chords. The rim is
// therefore slightly flat, so Wheel asks for radius 60 and clips the slices with a circle of 33 to
// get a true curve.
Sdf Wedge(vec2 c, float from, float to, float r) {
  std::vector<vec2> v{c};
  for (int i = 0; i <= 8; ++i) v.push_back(c + Dir(from + (to - from) * static_cast<float>(i) / 8.0f) * r);
  return Polygon(std::move(v));
}
}  // namespace

Sdf Coin() { return Circle({50, 50}, 44); }
// A five-pointed star reaches 22 up but 22 * cos 36 = 17.8 down, so its centre sits 2 below the
// coin's: it then spans y 30 to 69.8 and looks centred.
Sdf CoinMark() { return paint::Star({50, 52}, 22, 9.5f, 5); }

Sdf Grenade() {
  const Sdf body = Ellipse({50, 62}, {24, 28});
  const Sdf grooves = Union({Box({50, 55}, {30, 1.6f}), Box({50, 69}, {30, 1.6f}), Box({50, 62}, {1.6f, 30})});
  // The grooves are cut before the other parts join, so the box overlapping the top of the body
  // stays solid.
  return Union({Subtract(body, grooves), Box({50, 32}, {10, 6}, 2), Polygon({{55, 27}, {63, 26}, {76, 58}, {70, 61}}),
                Ring({35, 26}, 7, 3.5f)});
}

Sdf MedicalBag() {
  const Sdf bag = Box({50, 60}, {40, 27}, 8);
  // The opening reaches down to y 41 while the bag starts at 33. Cutting it from the handle first
  // keeps it from biting into the bag.
  const Sdf handle = Subtract(Box({50, 32}, {17, 10}, 6), Box({50, 34}, {11, 7}, 3));
  return Subtract(Union(bag, handle), MedicalCross());
}
Sdf MedicalCross() { return Union(Box({50, 60}, {5.5f, 15}, 1.5f), Box({50, 60}, {15, 5.5f}, 1.5f)); }

Sdf Knife() {
  return Union({Polygon({{40, 43}, {84, 43}, {97, 47}, {88, 53}, {40, 54}}), Box({37, 48.5f}, {2.5f, 9}, 1.2f),
                Box({20, 48.5f}, {15, 5.5f}, 5)});
}

Sdf Pistol() {
  // A half-plane keeps the side its normal points away from. This normal points up, so the lower
  // half of the ring remains.
  const Sdf guard = Intersect(Ring({52, 53}, 7, 3), Halfplane({52, 52}, {0, -1}));
  return Union({Box({56, 38}, {30, 8}, 2), Box({50, 48}, {24, 3.5f}, 1),
                Polygon({{28, 44}, {46, 44}, {42, 78}, {26, 76}}), guard, Box({26, 32}, {3, 3}, 1),
                Box({84, 29.5f}, {1.5f, 2})});
}

Sdf Rifle() {
  return Union({Polygon({{2, 40}, {22, 42}, {27, 46}, {27, 53}, {20, 54}, {3, 61}, {1, 58}}),
                Box({43, 47}, {18, 5.5f}, 1.5f), Polygon({{33, 51}, {40, 51}, {37, 64}, {31, 63}}),
                Polygon({{47, 51}, {54, 51}, {59, 67}, {52, 69}}), Box({69, 46}, {9, 3.8f}, 1.5f),
                Box({88, 45.5f}, {10, 1.4f}), Box({89, 42.3f}, {1, 2.2f}), Box({42, 40.5f}, {9, 1.4f})});
}

Sdf MachineGun() {
  const Sdf legs = Union(Segment({78, 48}, {71, 66}, 1.6f), Segment({78, 48}, {87, 66}, 1.6f));
  const Sdf handle = Intersect(Ring({46, 40}, 7, 2.6f), Halfplane({46, 40}, {0, 1}));
  return Union({Polygon({{1, 41}, {20, 43}, {24, 47}, {24, 54}, {18, 55}, {2, 60}}), Box({42, 47}, {19, 6.5f}, 1.5f),
                Box({44, 60}, {8, 7.5f}, 1.5f), Polygon({{29, 52}, {36, 52}, {33, 64}, {27, 63}}),
                Box({68, 46}, {8, 4.5f}, 1.5f), Box({87, 45.5f}, {13, 1.8f}), legs, handle});
}

Sdf Sniper() {
  const Sdf stock = Subtract(Polygon({{1, 44}, {14, 46}, {30, 47}, {30, 55}, {24, 56}, {14, 62}, {2, 62}}),
                             Ellipse({17, 54}, {5, 3}));
  return Union({stock, Box({44, 50}, {15, 4.5f}, 1.5f), Box({78, 49.5f}, {21, 1.5f}), Box({98, 49.5f}, {2.5f, 2.4f}),
                Box({45, 38.5f}, {14, 3.8f}, 3.5f), Ellipse({60, 38.5f}, {3, 5}), Ellipse({30, 38.5f}, {2.5f, 4.5f}),
                Box({39, 44}, {1.8f, 2.5f}), Box({51, 44}, {1.8f, 2.5f}),
                Polygon({{34, 53}, {41, 53}, {38, 65}, {32, 64}}), Box({48, 57}, {4, 3.5f}, 1)});
}

Sdf Launcher() {
  return Union({Box({48, 46}, {38, 6.5f}, 2), Polygon({{86, 39}, {91, 39}, {99, 46}, {91, 53}, {86, 53}}),
                Polygon({{4, 37}, {12, 40}, {12, 52}, {4, 55}}), Box({40, 58}, {3.2f, 8}, 1.5f),
                Box({58, 56.5f}, {2.8f, 6}, 1.2f), Box({46, 36}, {5, 3.5f}, 1)});
}

Sdf Lock() {
  // Angles 180 to 360 pass through 270, which is up here. The legs start at the arc's ends (50 -
  // 17 and 50 + 17) with radius 4, half the arc's width, so the joints don't show.
  const Sdf shackle = Union(Arc({50, 40}, 17, 8, 180, 360),
                            Union(Segment({33, 40}, {33, 50}, 4), Segment({67, 40}, {67, 50}, 4)));
  const Sdf keyhole = Union(Circle({50, 60}, 5.5f), Box({50, 68}, {2.6f, 7}, 1));
  return Subtract(Union(Box({50, 64}, {28, 23}, 6), shackle), keyhole);
}

Sdf Star() { return paint::Star({50, 54}, 46, 20, 5); }

Sdf Gear() {
  std::vector<Sdf> parts{Circle({50, 50}, 31)};
  // The unturned tooth spans y 4 to 24 and the disc's top is at 19, so they overlap by 5 and stay
  // joined at each turn.
  for (int i = 0; i < 8; ++i) parts.push_back(Rotate(Box({50, 14}, {7.5f, 10}, 2), {50, 50}, 45.0f * i));
  return Subtract(Union(std::move(parts)), Circle({50, 50}, 12));
}

Sdf Speaker() {
  return Union({Grow(Polygon({{18, 39}, {33, 39}, {52, 22}, {52, 78}, {33, 61}, {18, 61}}), 2),
                Arc({54, 50}, 15, 6.5f, -45, 45), Arc({54, 50}, 29, 6.5f, -48, 48)});
}

Sdf Music() {
  return Union({Rotate(Ellipse({33, 76}, {12, 8.5f}), {33, 76}, -20),
                Rotate(Ellipse({73, 68}, {12, 8.5f}), {73, 68}, -20), Box({42.5f, 46}, {3, 30}),
                Box({82.5f, 38}, {3, 30}), Polygon({{39.5f, 16}, {85.5f, 8}, {85.5f, 20}, {39.5f, 28}})});
}

Sdf Close() { return Union(Segment({25, 25}, {75, 75}, 7.5f), Segment({75, 25}, {25, 75}, 7.5f)); }

Sdf Back() {
  return Union(
      {Segment({50, 20}, {20, 50}, 7.5f), Segment({20, 50}, {50, 80}, 7.5f), Segment({22, 50}, {80, 50}, 7.5f)});
}

Sdf Play() { return Grow(Polygon({{34, 26}, {76, 50}, {34, 74}}), 6); }

Sdf Shop() {
  const Sdf bag = Polygon({{16, 36}, {84, 36}, {90, 88}, {10, 88}});
  const Sdf handle = Arc({50, 36}, 15, 7, 180, 360);
  return Union(bag, handle);
}

Sdf Gift() {
  const Sdf box = Union(Box({50, 66}, {32, 24}, 3), Box({50, 39}, {39, 8}, 3));
  // Two upright gaps leave a ribbon between x 44.6 and 55.4; the level one parts lid from box.
  // They reach up to y 28, so they are cut from the box alone and the bow stays whole.
  const Sdf gaps = Union({Box({43, 62}, {1.6f, 34}), Box({57, 62}, {1.6f, 34}), Box({50, 49}, {40, 1.6f})});
  const Sdf bow = Union({Rotate(Ellipse({38, 23}, {12, 6.5f}), {38, 23}, 25),
                         Rotate(Ellipse({62, 23}, {12, 6.5f}), {62, 23}, -25), Circle({50, 28}, 5)});
  return Union(Subtract(box, gaps), Subtract(bow, Union(Rotate(Ellipse({38, 23}, {6, 2.5f}), {38, 23}, 25),
                                                        Rotate(Ellipse({62, 23}, {6, 2.5f}), {62, 23}, -25))));
}

Sdf Wheel() {
  std::vector<Sdf> sectors;
  // Four 45-degree slices, 90 degrees apart, leave equal empty sectors between them.
  for (int i = 0; i < 4; ++i) sectors.push_back(Wedge({50, 54}, 90.0f * i, 90.0f * i + 45, 60));
  return Union({Ring({50, 54}, 40, 7), Intersect(Circle({50, 54}, 33), Union(std::move(sectors))), Circle({50, 54}, 8),
                Polygon({{40, 2}, {60, 2}, {50, 20}})});
}

Sdf Leaderboard() {
  return Union({Box({50, 64}, {13, 28}, 2), Box({23, 74}, {12, 18}, 2), Box({77, 80}, {12, 12}, 2),
                paint::Star({50, 19}, 12, 5.2f, 5)});
}

Sdf Profile() {
  return Union(Circle({50, 32}, 19), Intersect(Box({50, 86}, {36, 30}, 26), Halfplane({50, 92}, {0, 1})));
}

Sdf Video() {
  return Union(Subtract(Box({44, 50}, {36, 28}, 8), Grow(Polygon({{36, 38}, {56, 50}, {36, 62}}), 2)),
               Polygon({{84, 36}, {98, 28}, {98, 72}, {84, 64}}));
}

Sdf Rate() { return Subtract(Circle({50, 50}, 46), paint::Star({50, 53}, 31, 13.5f, 5)); }

// Going from 300 to 240 wraps past 360 and sweeps 300 degrees, which leaves a 60-degree opening
// around the top for the upright stroke.
Sdf Power() { return Union(Arc({50, 54}, 30, 9, 300, 240), Segment({50, 12}, {50, 46}, 5)); }

Sdf Reload() {
  const vec2 c{50, 50};
  const float r = 30, end = 300;
  const vec2 e = c + Dir(end) * r, t = Dir(end + 90), n = Dir(end);
  // The arc stops 8 degrees early, about 4.2 units, so that its round end of radius 4.5 is hidden
  // under the arrowhead. The head's tip lies 15 along the tangent t, its base corners 14 to either
  // side along the radius n.
  return Union(Arc(c, r, 9, 20, end - 8), Polygon({e + t * 15.0f, e + n * 14.0f - t * 2.0f, e - n * 14.0f - t * 2.0f}));
}

Sdf Jump() {
  return Union({Segment({24, 50}, {50, 26}, 7.5f), Segment({50, 26}, {76, 50}, 7.5f), Segment({24, 76}, {50, 52}, 7.5f),
                Segment({50, 52}, {76, 76}, 7.5f)});
}

Sdf Bullet() {
  const Sdf head = Intersect(Ellipse({50, 40}, {17, 34}), Halfplane({50, 40}, {0, 1}));
  // The case starts at y 39, one unit above the cut of the head, so no seam shows. The 3 units
  // left open between 81 and 84 separate the base from it.
  return Union({head, Box({50, 60}, {17, 21}, 1), Box({50, 88}, {19, 4}, 1.5f)});
}

Sdf Reticle() {
  return Union({Ring({50, 50}, 31, 6), Segment({50, 4}, {50, 30}, 3), Segment({50, 70}, {50, 96}, 3),
                Segment({4, 50}, {30, 50}, 3), Segment({70, 50}, {96, 50}, 3), Circle({50, 50}, 4.5f)});
}

Sdf Skull() {
  const Sdf skull = Union(Circle({50, 42}, 32), Box({50, 70}, {19, 14}, 5));
  const Sdf holes = Union({Circle({37, 47}, 9), Circle({63, 47}, 9), Polygon({{50, 57}, {44, 66}, {56, 66}}),
                           Box({43.5f, 81}, {1.4f, 6}), Box({50, 81}, {1.4f, 6}), Box({56.5f, 81}, {1.4f, 6})});
  return Subtract(skull, holes);
}

Sdf Head() {
  return Union({Ellipse({50, 40}, {21, 25}), Box({50, 66}, {10, 8}),
                Intersect(Box({50, 96}, {38, 26}, 24), Halfplane({50, 98}, {0, 1}))});
}

Sdf Bomb() {
  const Sdf block = Subtract(Box({50, 60}, {38, 24}, 4), Box({50, 53}, {15, 7}, 1.5f));
  // These bars are subtracted below, so they show as gaps in the block.
  const Sdf sticks = Union({Box({50, 71}, {38, 1.5f}), Box({24, 66}, {1.5f, 18}), Box({76, 66}, {1.5f, 18})});
  return Union({Subtract(block, sticks), Arc({30, 36}, 10, 4, 180, 330), Arc({66, 34}, 12, 4, 200, 350)});
}

Sdf Check() { return Union(Segment({22, 52}, {42, 72}, 8), Segment({42, 72}, {78, 30}, 8)); }
Sdf Plus() { return Union(Segment({50, 22}, {50, 78}, 8), Segment({22, 50}, {78, 50}, 8)); }

}  // namespace icons
