// Model, solution and objective files written by the solve pipeline's dumps,
// and the reader of the engine's own solution file (start solutions).
// Each writer opens the file itself and reports progress and failures as
// messages; none throws for a file that cannot be opened.
#pragma once

#include "vorpex/vorpex_model.h"

namespace VORPEX {

// LP text with the objects' names ("id<n>" for unnamed objects).
void WriteLpFile(const VorpexModel& model, const CoreString& path);
// LP text with generated compact names (x<k> for variables, c<k> for rows).
void WriteCompactLpFile(const VorpexModel& model, const CoreString& path);
// LP text preceded by a legend and one comment line per object with its id,
// type, bounds and values.
void WriteExtendedLpFile(const VorpexModel& model, const CoreString& path);
// The linear model as an AMPL NL text file ("g" format).
void WriteNL(const VorpexModel& model, const CoreString& path);
// No MPS writer exists: only messages.
void WriteMpsFile(const VorpexModel& model, const CoreString& path);
// One line "<name> = <value>" per variable whose primal value is not 0.
void WriteSolutionFile(const VorpexModel& model, const CoreString& path);
// Reads such a file into the primal values of the variables named in it.
void ReadSolutionFile(VorpexModel& model, const CoreString& path);
// The objective as CSV: coefficient, variable, bounds, value, term value and
// its share of the objective value.
void WriteObjectiveToCsvFile(const VorpexObjective& objective, const CoreString& path);

}  // namespace VORPEX
