// The mass-properties report (message groups 575 and 587): MASSPROP measures the selected solids (in the
// current UCS) and regions and prints one report for all solids and one for all regions, on the console and
// on request into a text file:
//
//   MASSPROP   ALL   (empty)   Y   report.txt
//
// The totals add up solid by solid (region by region); the finishing steps give the radii of gyration and
// the principal moments with their axes.
#pragma once

#include <string>

#include "foundation/small_array.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Constants ----------------------------------------------------------------------------------------

constexpr int kMassPropsSolidGroup = 575;
constexpr int kMassPropsRegionGroup = 587;
// The module constants: the density, the volume, inertia and area factors, the box's starting values.
constexpr double kMassPropsDensity = 1.0;
constexpr double kMassPropsVolumeFactor = 1.0;
constexpr double kMassPropsInertiaFactor = 1.0;
constexpr double kMassPropsAreaFactor = 1.0;
constexpr double kMassPropsLargest = 1e300;
constexpr double kMassPropsSmallest = -1e300;
// The report file: the file-name flags and the extension a name without one takes.
constexpr int kMassPropsFileFlags = 0x801;
inline constexpr const char* kMassPropsExtension = ".txt";
// The console page length of the report.
constexpr int kMassPropsPageLength = 20;

// ---- Totals -------------------------------------------------------------------------------------------

struct SolidTotals {
    double volume = 0, mass = 0;
    double low[3] = {kMassPropsLargest, kMassPropsLargest, kMassPropsLargest};
    double high[3] = {kMassPropsSmallest, kMassPropsSmallest, kMassPropsSmallest};
    double centroid[3] = {0, 0, 0};
    double moments[3] = {0, 0, 0};
    double products[3] = {0, 0, 0};
    double principal[3] = {0, 0, 0};
    Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    double radii[3] = {0, 0, 0};
    double accuracy = 0;
};

struct RegionTotals {
    double area = 0, perimeter = 0;
    double centroid[2] = {0, 0};
    double low[2] = {kMassPropsLargest, kMassPropsLargest};
    double high[2] = {kMassPropsSmallest, kMassPropsSmallest};
    double moments[2] = {0, 0};
    double product = 0;
    double principal[2] = {0, 0};
    Vector2 axes[2] = {Vector2(1, 0), Vector2(0, 1)};
    double radii[2] = {0, 0};
    double accuracy = 0;
    double centroid3[3] = {0, 0, 0};
    double low3[3] = {kMassPropsLargest, kMassPropsLargest, kMassPropsLargest};
    double high3[3] = {kMassPropsSmallest, kMassPropsSmallest, kMassPropsSmallest};
};

// ---- Steps --------------------------------------------------------------------------------------------

// Measures and adds the open solids (each in the UCS): 0, 180 on a break, 150 when finishing failed;
// *failures the solids that could not be measured.
int MassPropsSolids(const PtrArray& solids, SolidTotals* totals, int* failures);
void MassPropsSolidAdd(SolidTotals* totals, double density, double volume, const double centroid[3],
                       const double low[3], const double high[3], const double moments[3], const double products[3],
                       double accuracy);
// Radii and principal values; 1 on success (0 after (575, 2)).
int MassPropsSolidFinish(SolidTotals* totals);
void MassPropsRegionAdd(RegionTotals* totals, double area, double perimeter, const double centroid[2],
                        const double low[2], const double high[2], const double moments[2], double product,
                        double accuracy);
// The principal moments and axes of the record's moments about its centroid.
void PrincipalMoments2d(RegionTotals* record);

// The two reports as text (what the console shows and the file holds).
std::string MassPropsSolidText(const SolidTotals& totals);
std::string MassPropsRegionText(const RegionTotals& totals, int planar);
// failures of total regions: (587, 33), (587, 34), (587, 35) with the count.
void RegionFailureReport(const char* label, int failures, int total);

// ---- The command --------------------------------------------------------------------------------------

void MassPropertiesReport();

}  // namespace drafter
