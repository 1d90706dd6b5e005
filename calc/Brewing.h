#pragma once

#include <array>
#include <cstdint>

#include "controls/Controls.h"
#include "numeric/Real48.h"

namespace wortwise {

// Utilisation of a hop addition boiled for `minutes`, at the original
// gravity the main window's OG box shows at the moment of the call.
Real48 HopUtilization(std::int32_t minutes);

// The gravity factor of the utilisation, 0.000125^(gravity - 1) in extended
// precision: exactly 1 at a gravity of exactly 1, 0 where it is too small for
// the format.
Extended GravityFactor(Extended gravity);

// Bitterness of one addition: ounces x 0.7489 x alpha acid x utilisation / gallons.
Real48 HopIBU(Real48 quantity, Real48 alpha_acid, Real48 utilization, Real48 volume);

// Degrees Plato of a specific gravity, from the cubic fit.
Real48 SGToPlato(Real48 gravity);

// How HopUtilization reaches the original-gravity box: through the
// program-wide main window, looked up afresh at every call.
using OriginalGravityBoxFn = TEdit* (*)();
void SetOriginalGravityBox(OriginalGravityBoxFn box);

// The boxes the two calculations read and write.
struct BrewingBoxes {
  TEdit* volume;
  std::array<TEdit*, 4> hop_quantity;
  std::array<TEdit*, 4> hop_alpha_acid;
  std::array<TEdit*, 4> hop_boil_time;
  std::array<TEdit*, 4> bitterness;
  TEdit* total_bitterness;
  std::array<TEdit*, 4> grain;
  TEdit* total_grain;
  TEdit* original_gravity;
  TEdit* terminal_gravity;
  TEdit* extract_weight;
  TEdit* efficiency;
  TEdit* alcohol_by_weight;
  TEdit* alcohol_by_volume;
};

// The bitterness of the four additions and their total.
void CalculateBitterness(const BrewingBoxes& boxes);
// Total grain, extract weight, efficiency and alcohol; writing the efficiency
// box runs its own change event, the bitterness calculation.
void CalculateEfficiency(const BrewingBoxes& boxes);

}  // namespace wortwise
