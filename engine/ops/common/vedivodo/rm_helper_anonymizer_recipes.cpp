// The anonymization recipes: per application a fixed list of column
// operations (declared in rm_helper_anonymizer.h).
#include <initializer_list>

#include "core_common/CoreSession.h"
#include "vedivodo/rm_helper_anonymizer.h"

namespace RMHelper {

namespace {

// Chooses which fields of AnonymizeParams a step fills. Map gives new values a number, while
// MapExisting replaces just those values the anonymizer already knows from earlier steps.
enum class RecipeOp { Copy, Empty, Map, MapExisting, Rotate };

// One step; "?" at the start of a name marks it optional.
struct RecipeStep {
  const wchar_t* table;
  const wchar_t* column;
  RecipeOp op;
  // A Copy step has to name a source, because anonymizeColumnData takes a record with an empty
  // source name as a mapping.
  const wchar_t* source = nullptr;  // Copy: the source column; Rotate: the latitude
  const wchar_t* prefix = L"<";     // Map; Rotate: the longitude
  const wchar_t* suffix = L">";
};

// Moves the caller's pointer past the mark, so "?ET_LOC" becomes "ET_LOC" with result true. It has
// to run before the name is put into a record, or the mark would be looked up as part of the name.
// A null name counts as unmarked.
bool recipeOptional(const wchar_t*& name) {
  if (name && name[0] == L'?') {
    ++name;
    return true;
  }
  return false;
}

// Translates a step into an AnonymizeParams record and runs it. The step is taken by value because
// recipeOptional moves its name pointers, and the elements of the recipe lists are const.
bool runRecipeStep(RmAnonymizer& a, RecipeStep s) {
  const bool tableOptional = recipeOptional(s.table);
  AnonymizeParams p(s.table, tableOptional);
  // Leaves before the column name is read, so a Rotate step may have a null column. Its two
  // coordinate names are passed on as they stand: a "?" is not removed from them, and both columns
  // count as mandatory.
  if (s.op == RecipeOp::Rotate) {
    p.latitudeLongitude(s.source, s.prefix);
    return a.anonymizeColumnData(p);
  }
  const bool columnOptional = recipeOptional(s.column);
  if (columnOptional)
    p.optionalColumn(s.column);
  else
    p.mandatoryColumn(s.column);
  switch (s.op) {
    case RecipeOp::Copy:
      // The prefix and suffix of the step are not passed on for a copy; the frame comes from the
      // defaults of AnonymizeParams, so a source text A17 arrives as "<A17>".
      if (recipeOptional(s.source))
        p.optionalSourceColumn(s.source);
      else
        p.sourceColumn(s.source);
      break;
    case RecipeOp::Empty:
      // fixedValue also sets the flag that anonymizeColumnData tests, so the step is taken as a
      // fixed text whatever the text is.
      p.fixedValue(L"");
      break;
    case RecipeOp::MapExisting:
      // Shares the prefix and suffix setting with Map, but they have no effect here: a value
      // already in the map has its replacement, and a value not in the map is passed over.
      p.applyValueMap();
      [[fallthrough]];
    case RecipeOp::Map:
      p.prefix(s.prefix).suffix(s.suffix);
      break;
    default:
      break;
  }
  return a.anonymizeColumnData(p);
}

bool runRecipeSteps(RmAnonymizer& a, std::initializer_list<RecipeStep> steps) {
  bool changed = false;
  // The step stands left of the || so that it runs even after an earlier change; the other way
  // round, the first change would end the work of all later steps. A step that fails does not stop
  // the list either.
  for (const RecipeStep& s : steps) changed = runRecipeStep(a, s) || changed;
  return changed;
}

// The frame of every recipe: the extension filter, the anonymizer (the
// caller's or an own one), the steps.
template <class Steps>
bool runRecipe(const CoreString& ext, std::initializer_list<const wchar_t*> accepted, bool alwaysSkip,
               RmAnonymizer* pAnonymizer, Steps steps) {
  // The filter comes first and also holds when the caller brings an anonymizer. An empty extension
  // lets the recipe run.
  if (!ext.empty()) {
    bool known = false;
    for (const wchar_t* e : accepted) known = known || ext == e;
    if (!known) return false;
  }
  // A caller's anonymizer works on its own store and with its own setting for mandatory checks;
  // alwaysSkip and the extension do not alter it. Its value map carries over, so values known from
  // earlier recipes keep their replacements.
  if (pAnonymizer) return steps(*pAnonymizer);
  // Missing mandatory names are reported by the own anonymizer just when no extension is given and
  // the recipe does not ask to skip. Its value map ends with this call, so a following recipe
  // starts numbering at 1 again.
  RmAnonymizer own(CORE::CoreSession::getSession().getSessionSingleton<RM::VedivodO>(), alwaysSkip || !ext.empty());
  return steps(own);
}

const RecipeOp kCopy = RecipeOp::Copy;
const RecipeOp kEmpty = RecipeOp::Empty;
const RecipeOp kMap = RecipeOp::Map;

bool l_AnonymizeRoskCommonVedivodoData(RmAnonymizer& rAnonymizerIntern) {
  // Table and target column are optional in all these steps, but the copy sources INC_GUID and
  // INC_ID are not: if the target exists and the source does not, the anonymizer may report it.
  // The mapped columns share one run of numbers, so the order of the steps decides the numbers; a
  // code found in both UNLOCODE and IATACODE gets one replacement.
  return runRecipeSteps(rAnonymizerIntern, {
                                               {L"?ET_INC_INFO", L"?INC_NAME", kCopy, L"INC_GUID"},
                                               {L"?ET_INC_INFO", L"?CHAR1_FLD_NAME", kEmpty},
                                               {L"?ET_INC_INFO", L"?CHAR2_FLD_NAME", kEmpty},
                                               {L"?ET_INC_INFO", L"?CHAR1_VALUE", kEmpty},
                                               {L"?ET_INC_INFO", L"?CHAR2_VALUE", kEmpty},
                                               {L"?ET_INC_SIG", L"?NAME", kCopy, L"INC_ID"},
                                               {L"?ET_OBJ_CHAR", L"?CHAR_VALUE", kEmpty},
                                               {L"?ET_TOR_STOP", L"?UNLOCODE", kMap},
                                               {L"?ET_TOR_STOP", L"?IATACODE", kMap},
                                               {L"?ET_TOR_STOP_SUC", L"?VESSEL", kMap},
                                               {L"?ET_TOR_STOP_SUC", L"?VOYAGE", kMap},
                                               {L"?ET_TOR_STOP_SUC", L"?FLIGHT_CODE", kMap},
                                           });
}

}  // namespace

// The first list runs in both modes and covers the resource names and the resource of an activity.
// The longer list below it is added unless anonymizePersonalDataOnly is set.
bool AnonymizeGORNVedivodoData(bool anonymizePersonalDataOnly, const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in"}, false, pAnonymizer, [&](RmAnonymizer& a) {
    bool changed =
        runRecipeSteps(a, {{L"?ET_RES_INFO", L"?RES_NAME", kCopy, L"RES_GUID"}, {L"?ET_ACT", L"?RESOURCE", kEmpty}});
    if (anonymizePersonalDataOnly) return changed;
    // The second list stands before "|| changed" so that a change made by the first one cannot
    // keep it from running.
    changed = runRecipeSteps(a,
                             {
                                 {L"?ET_ACT", L"?LOCFROM", kEmpty},
                                 {L"?ET_ACT", L"?LOCTO", kEmpty},
                                 {L"?ET_TOR_INFO", L"?TOR_NAME", kCopy, L"TOR_GUID"},
                                 {L"?ET_VEH_ACT_CLASS", L"?NAME", kCopy, L"ACT_CLASS"},
                                 {L"?ET_VEH_BUCKET_CONSTR", L"?NAME", kCopy, L"CONSTR_GUID"},
                                 {L"?ET_VEH_CONSTR_SET", L"?NAME", kCopy, L"CONSTR_SET_GUID"},
                                 {L"?ET_VEH_DOWNTIMES", L"?DOWNID", kCopy, L"DOWNTIME_GUID"},
                             }) ||
              changed;
    return changed;
  });
}

// Names are rebuilt from key columns of the same row, which the recipe does not overwrite; a
// CARRIER text C7 gives the NAME "<C7>". The other steps set a fixed text and need no source.
bool AnonymizeBELMVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in"}, false, pAnonymizer, [](RmAnonymizer& a) {
    return runRecipeSteps(a, {
                                 {L"?ET_CARRIER", L"?NAME", kCopy, L"CARRIER"},
                                 {L"?ET_DIM", L"?NAME", kCopy, L"DIM_ID"},
                                 {L"?ET_SHPTYPE", L"?NAME", kCopy, L"SHPTYPE"},
                                 {L"?ET_SHPTYPE", L"?ID", kEmpty},
                                 {L"?ET_SHPTYPE", L"?START_LOC", kEmpty},
                                 {L"?ET_SHPTYPE", L"?END_LOC", kEmpty},
                                 {L"?ET_SHPTYPE", L"?MTR", kEmpty},
                                 {L"?ET_SHPTYPE", L"?MOT", kEmpty},
                                 {L"?ET_SHPTYPE", L"?ORIENTATION", kEmpty},
                                 {L"?ET_PACKAGE", L"?NAME", kCopy, L"PACKAGE"},
                             });
  });
}

bool AnonymizeFASKVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  // The last two steps belong together and must keep their order: mapping PRODUCTION_CALENDAR
  // fills the value map, and MapExisting then carries the replacements to TSTREAMID. With
  // calendars X and Y becoming <PCAL1> and <PCAL2>, a stream id Y becomes <PCAL2>, while an id Z
  // that is no calendar stays.
  return runRecipe(ext, {L"dmp", L"out"}, false, pAnonymizer, [](RmAnonymizer& a) {
    return runRecipeSteps(a, {
                                 {L"?ET_ORDKEYS", L"?ORDNO", kCopy, L"ORDID"},
                                 {L"?ET_RESOURCES", L"?RESOURCE_NAME", kCopy, L"RESID"},
                                 {L"?ET_MATLOC", L"?RES_NET_NAME", kCopy, L"RES_NET_ID"},
                                 {L"?ET_MATLOC", L"?AT101", kEmpty},
                                 {L"?ET_MATLOC", L"?AT102", kEmpty},
                                 {L"?ET_MATLOC", L"?AT103", kEmpty},
                                 {L"?ET_MATLOC", L"?AT104", kEmpty},
                                 {L"?ET_MATLOC", L"?AT105", kEmpty},
                                 {L"?ET_MATLOC", L"?CHKHORCAL", kEmpty},
                                 {L"?ET_MATLOC", L"?CREATEUSER", kEmpty},
                                 {L"?ET_MATLOC", L"?CHANGEUSER", kEmpty},
                                 {L"?ET_PEGAREA", L"?MATERIAL_NR", kCopy, L"PEGAREA"},
                                 {L"?ET_SOS_CAPREQ", L"?NAME", kCopy, L"MODEID"},
                                 {L"?ET_SOS_TRPROD", L"?NAME", kCopy, L"SOS_ID"},
                                 {L"?ET_CAP_RESTRICTIONS", L"?NAME", kCopy, L"GUID"},
                                 {L"?VERSION_INFOS", L"?YOQ_PLANNING_VERSION_ID", kEmpty},
                                 {L"?ET_PEGAREA", L"?PRODUCTION_CALENDAR", kMap, nullptr, L"<PCAL", L">"},
                                 {L"?ET_TIMESTREAMS", L"?TSTREAMID", RecipeOp::MapExisting, nullptr, L"<PCAL", L">"},
                             });
  });
}

// Table and column are mandatory here, but alwaysSkip keeps the recipe's own anonymizer from
// reporting them when they are missing. A caller's anonymizer follows its own setting.
bool AnonymizeHUDEVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"dat", L"rm"}, true, pAnonymizer, [](RmAnonymizer& a) {
    const bool changed = runRecipeSteps(a, {{L"ET_INEXKEY", L"EXKEY", kEmpty}});
    // The step above adds nothing to the value map, so with an own anonymizer this call finds it
    // empty and returns false at once. It has an effect when the caller's anonymizer brings
    // entries from earlier work.
    return a.applyValueMapToWholeVedivodo() || changed;
  });
}

bool AnonymizeWUBRVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"dat", L"rm"}, true, pAnonymizer, [](RmAnonymizer& a) {
    // Just the PROGR step fills the value map, numbering its values as PGR1, PGR2 and so on. The
    // call below then carries these replacements into the text columns of all tables, so cells
    // elsewhere that hold a PROGR value stay in step with it.
    const bool changed = runRecipeSteps(a, {{L"ET_INEXKEY", L"EXKEY", kEmpty},
                                            {L"ET_ARC", L"TTYPE", kEmpty},
                                            {L"ET_PROGRP", L"PROGR", kMap, nullptr, L"PGR", L""}});
    // Called before "changed" is looked at, because otherwise a change in the steps would leave
    // the rest of the store with the old values.
    return a.applyValueMapToWholeVedivodo() || changed;
  });
}

// The tables may be missing without a report, but a table that exists and has rows is expected to
// have both NAME and its id column.
bool AnonymizeResponseVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in"}, false, pAnonymizer, [](RmAnonymizer& a) {
    return runRecipeSteps(a, {{L"?LOCATION", L"NAME", kCopy, L"LOCATION_ID"},
                              {L"?MATERIAL", L"NAME", kCopy, L"MATERIAL_ID"},
                              {L"?SOS", L"NAME", kCopy, L"SOS_ID"},
                              {L"?RESOURCE", L"NAME", kCopy, L"RESOURCE_ID"}});
  });
}

// Three of the tables are mandatory although their INFO columns are optional: a missing IN_JOB can
// be reported, a missing INFO in it is not.
bool AnonymizeJOLKVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in", L"rm"}, false, pAnonymizer, [](RmAnonymizer& a) {
    return runRecipeSteps(a, {{L"?IN_POSITION", L"?INFO", kEmpty},
                              {L"IN_JOB", L"?INFO", kEmpty},
                              {L"IN_RESOURCE_TYPE", L"?INFO", kEmpty},
                              {L"IN_RESOURCE_INSTANCE", L"?INFO", kEmpty}});
  });
}

bool AnonymizeKIROVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in", L"4rm"}, false, pAnonymizer, [](RmAnonymizer& a) {
    // Runs before the list below and with the same anonymizer, so the numbers given here are known
    // there: a VESSEL value of ET_TOR_STOP_SUC gets the same replacement in ET_SCHED_DEPARTURE and
    // ET_TOR_ITEM, and an UNLOCODE of ET_TOR_STOP the same in ET_LOC.
    bool changed = l_AnonymizeRoskCommonVedivodoData(a);
    // Several targets appear twice with different optional sources, such as NAME of ET_LOC from
    // LOC_GUID and then from GUID. A source that is missing is passed over silently; if both
    // exist, the later step wins, so the order of such pairs matters. The Rotate step names the
    // latitude first, which is COORD_Y, and then the longitude, COORD_X.
    changed = runRecipeSteps(a,
                             {
                                 {L"?ET_LOC", L"?NAME", kCopy, L"?LOC_GUID"},
                                 {L"?ET_LOC", L"?NAME", kCopy, L"?GUID"},
                                 {L"?ET_ZONE", L"?NAME", kCopy, L"ZONE_GUID"},
                                 {L"?ET_ZONE", L"?DESCRIPTION", kCopy, L"ZONE_GUID"},
                                 {L"?ET_HANDL_RES", L"?NAME", kCopy, L"?H_RES_GUID"},
                                 {L"?ET_HANDL_RES", L"?NAME", kCopy, L"?GUID"},
                                 {L"?ET_HUB_CHAIN", L"?HUBCHAIN_ID", kCopy, L"HUBCHAIN_GUID"},
                                 {L"?ET_SCHEDULE_ROOT", L"?NAME", kCopy, L"SCHEDULE_GUID"},
                                 {L"?ET_SCHED_DEPARTURE", L"?NAME", kCopy, L"DEPARTURE_GUID"},
                                 {L"?ET_VEHICLE", L"?NAME", kCopy, L"?VEHICLE_GUID"},
                                 {L"?ET_VEHICLE", L"?NAME", kCopy, L"?GUID"},
                                 {L"?ET_VEH_COMB", L"?NAME", kCopy, L"COMBINATION_GUID"},
                                 {L"?ET_COMPARTMENT", L"?NAME", kCopy, L"?COMPARTMENT_GUID"},
                                 {L"?ET_COMPARTMENT", L"?NAME", kCopy, L"?GUID"},
                                 {L"?ET_VEH_FIXCOST", L"?NAME", kCopy, L"?VEH_TYPE_GUID"},
                                 {L"?ET_VEH_FIXCOST", L"?NAME", kCopy, L"?VEH_TYPE_ID"},
                                 {L"?ET_VEH_ACT_CLASS", L"?NAME", kCopy, L"ACT_CLASS"},
                                 {L"?ET_VEH_BUCKET_CONSTR", L"?NAME", kCopy, L"CONSTR_GUID"},
                                 {L"?ET_VEH_CONSTR_SET", L"?NAME", kCopy, L"CONSTR_SET_GUID"},
                                 {L"?ET_DEFAULT_ROUTE", L"?NAME", kCopy, L"DEFAULT_ROUTE_GUID"},
                                 {L"?ET_MOT", L"?DESCRIPTION", kCopy, L"MOT"},
                                 {L"?ET_VEH_DOWNTIMES", L"?DOWNID", kCopy, L"VEHICLE_GUID"},
                                 {L"?ET_TOR_DIRECT_SHP", L"?TSP_NAME", kCopy, L"TSP_KEY"},
                                 {L"?ET_ROUTE", L"?NAME", kCopy, L"ROUTE_GUID"},
                                 {L"?ET_SCHEDULE", L"?NAME", kCopy, L"ROUTE_GUID"},
                                 {L"?ET_LOC_41", L"?NAME", kCopy, L"GUID"},
                                 {L"?ET_ROUTES", L"?NAME", kCopy, L"ROUTE_GUID"},
                                 {L"?ET_SCHEDULES", L"?NAME", kCopy, L"ROUTE_GUID"},
                                 {L"?ET_VEH_FIXCOST_50", L"?NAME", kCopy, L"VEH_TYPE_ID"},
                                 {L"?ET_VEH_FIXCOST_50", L"?GUID", kCopy, L"VEH_TYPE_ID"},
                                 {L"?ET_ORDER", L"?ORDER_NO", kCopy, L"GUID"},
                                 {L"?ET_ORDER_50", L"?GUID", kCopy, L"OPT_ID"},
                                 {L"?ET_ORDER_50", L"?ORDER_NO", kCopy, L"OPT_ID"},
                                 {L"?ET_PACKAGE", L"PKG_ID", kCopy, L"PKG_GUID"},
                                 {L"?ET_LTL_TARIFF", L"?LTL_NAME", kCopy, L"LTL_GUID"},
                                 {L"?ET_LTL_TARIFF", L"?TSP_NAME", kCopy, L"TSP_ID"},
                                 {L"?ET_LTL_TARIFF", L"?SERVICE_LEVEL_NAME", kCopy, L"SERVICE_LEVEL_ID"},
                                 {L"?ET_LTL_TARIFF", L"?TARIFF_NAME", kCopy, L"TARIFF_ID"},
                                 {L"?ET_LTL_TARIFF", L"?FA_NAME", kCopy, L"FA_ID"},
                                 {L"?ET_LOC", L"?COUNTRY_CODE", kEmpty},
                                 {L"?ET_LOC", L"?IATACODE", kEmpty},
                                 {L"?ET_LOC", nullptr, RecipeOp::Rotate, L"COORD_Y", L"COORD_X"},
                                 {L"?ET_SCHED_DEPARTURE", L"?VESSEL", kMap},
                                 {L"?ET_SCHED_DEPARTURE", L"?VOYAGE", kMap},
                                 {L"?ET_SCHED_DEPARTURE", L"?FLIGHT_CODE", kMap},
                                 {L"?ET_TOR_ITEM", L"?VESSEL", kMap},
                                 {L"?ET_TOR_ITEM", L"?VOYAGE", kMap},
                                 {L"?ET_TOR_ITEM", L"?FLIGHT_CODE", kMap},
                                 {L"?ET_LOC", L"?UNLOCODE", kMap},
                             }) ||
              changed;
    return changed;
  });
}

bool AnonymizeLUMAVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in", L"rm"}, false, pAnonymizer, [](RmAnonymizer& a) {
    // The common steps finish first and their result is kept aside, so the three copies below run
    // whether or not anything has changed so far.
    const bool changed = l_AnonymizeRoskCommonVedivodoData(a);
    return runRecipeSteps(a, {{L"?ET_DEMAND", L"?NAME", kCopy, L"ID"},
                              {L"?ET_CAPACITY", L"?NAME", kCopy, L"ID"},
                              {L"?ET_GROUP", L"?NAME", kCopy, L"ID"}}) ||
           changed;
  });
}

bool AnonymizeNERBVedivodoData(const CoreString& ext, RmAnonymizer* pAnonymizer) {
  return runRecipe(ext, {L"in", L"rm"}, false, pAnonymizer, [](RmAnonymizer& a) {
    const bool changed = l_AnonymizeRoskCommonVedivodoData(a);
    // PKG_ID of ET_PACKAGE takes the same source as in the KIRO recipe, so running both leaves the
    // same text. ET_DIM differs from the BELM recipe, which fills NAME from DIM_ID instead of
    // DIM_GUID.
    return runRecipeSteps(a, {{L"?ET_AXLE_GROUP", L"?GRP_ID", kCopy, L"GRP_GUID"},
                              {L"?ET_DIM", L"?NAME", kCopy, L"DIM_GUID"},
                              {L"?ET_PACKAGE", L"?PKG_ID", kCopy, L"PKG_GUID"},
                              {L"?ET_PACKAGE", L"?TYPE", kEmpty},
                              {L"?ET_VEHICLE", L"?VEH_ID", kCopy, L"VEH_GUID"},
                              {L"?ET_VEHICLE_COMBINATION", L"?COMB_ID", kCopy, L"COMB_GUID"}}) ||
           changed;
  });
}

// The extension is handed to each recipe, which filters for itself: "in" leaves out WUBR and FASK,
// "4rm" reaches KIRO alone, "dat" WUBR alone, and "dmp" or "out" FASK alone. HUDE is not called,
// but its single column step is also the first step of WUBR.
bool AnonymizeAnyVedivodoData(const CoreString& ext, RmAnonymizer* /*pAnonymizer*/) {
  bool changed = AnonymizeResponseVedivodoData(ext, nullptr);
  changed = AnonymizeKIROVedivodoData(ext, nullptr) || changed;
  // GORN runs in full mode and after KIRO, which matters for DOWNID of ET_VEH_DOWNTIMES: KIRO
  // fills it from VEHICLE_GUID, and GORN then overwrites it from DOWNTIME_GUID if that column
  // exists.
  changed = AnonymizeGORNVedivodoData(false, ext, nullptr) || changed;
  changed = AnonymizeBELMVedivodoData(ext, nullptr) || changed;
  changed = AnonymizeWUBRVedivodoData(ext, nullptr) || changed;
  changed = AnonymizeFASKVedivodoData(ext, nullptr) || changed;
  // Runs after BELM, so where both DIM_ID and DIM_GUID exist, NAME of ET_DIM ends up with the text
  // from DIM_GUID.
  changed = AnonymizeNERBVedivodoData(ext, nullptr) || changed;
  changed = AnonymizeLUMAVedivodoData(ext, nullptr) || changed;
  changed = AnonymizeJOLKVedivodoData(ext, nullptr) || changed;
  return changed;
}

}  // namespace RMHelper
