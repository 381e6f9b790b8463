"""The forms of the entries whose one sweep call shows only one of them (probe_parameters.py probes
each form from a call built for it, beside the sweep's call):

- the kept-model steps: CREATE_KIB_MODEL_STATE (and its five-table forms) once per ALGORITHM code,
  each with a model the sweep's training call of that family made; PREDICT_WITH_KIB_MODEL_STATE
  against the state made from each such model, with data the family's own prediction entry takes
  (the state's create call made first, in the same zfncall run: a state lives in its process);
- PSME once per trainer it runs (FUNCTION_NAME NBCTRAIN, SVMTRAIN, RANDOMFOREST) in each form of
  its tables that runs it.

FORMS: entry -> [(label, arguments, pinned)], the label as describe says it ("ALGORITHM 1"), the
arguments those of a sweep call (an input file of the sweep or one a sweep call writes; a
"--before CALL" word the call made first in the same process, "ENTRY ARGUMENTS" in the same
words), pinned the parameters the form's tables fix (the form is the call of that value: their
other values are no values of this form, so they are probed in the sweep's call only).
SWEEP_LABELS: the form of the sweep's own call of such an entry. FILES: the input files the forms
add to the sweep's."""

FILES = {
    "psmesvm.csv": "ID:INTEGER,NAME:VARCHAR\n1,SVMTRAIN\n",
}

# ALGORITHM code -> (its models in the one-table form, or None where the family keeps several
# tables; the models of the five-table forms; the prediction's data tables, the state's prediction
# entry's; rows of its parameter table). The models are those the sweep's training calls write.
STATES = {
    1: ("svmmodel.csv", ["svmmodel.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
    2: ("rfmodel.csv", ["rfmodel.csv"], ["lrnew.csv"], "THREAD_NUMBER=1"),
    3: ("model.csv", ["model.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
    4: ("kmmodel.csv", ["kmmodel.csv"], ["ints.csv"], "THREAD_NUMBER=1"),
    5: (None, ["ldatw.csv", "ldadict.csv", "ldagi.csv"], ["docs.csv"], "SEED=1;ITERATION=10"),
    6: ("binmodel.csv", ["binmodel.csv"], ["one_id.csv"], "THREAD_NUMBER=1"),
    7: ("nbmodel.csv", ["nbmodel.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
    8: (None, ["pcaload.csv", "pcascale.csv"], ["ints.csv"], "THREAD_NUMBER=1"),
    9: ("bpnnmodel.csv", ["bpnnmodel.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
    10: ("ints.csv", ["ints.csv"], ["ints.csv"], "K_NEAREST_NEIGHBOURS=3"),
    11: (None, ["frmmeta.csv", "frmmodel.csv", "frmfactors.csv"], ["frmnew.csv", "frmusers.csv", "frmitems.csv"],
         "THREAD_NUMBER=1"),
    16: ("mlrcoef.csv", ["mlrcoef.csv"], ["mlrnew.csv"], "THREAD_NUMBER=1"),
    20: ("lrcoef.csv", ["lrcoef.csv"], ["lrnew.csv"], "THREAD_NUMBER=1"),
    23: ("gbdtmodel.csv", ["gbdtmodel.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
    24: (None, ["alsmeta.csv", "alsmap.csv", "alsfactors.csv"], ["alspairs.csv"], "THREAD_NUMBER=1"),
    25: ("ints.csv", ["ints.csv"], ["ints.csv"], "BANDWIDTH=0.8"),
    26: ("crfmodel.csv", ["crfmodel.csv"], ["crfnew.csv"], "THREAD_NUMBER=1"),
    27: ("hgbtmodel.csv", ["hgbtmodel.csv"], ["golfnew.csv"], "THREAD_NUMBER=1"),
}


def five_models(models):
    """The MODEL1 to MODEL5 words of a five-table create call: the family's tables first, the
    slots beyond them the first table again (the creating driver reads the family's count)."""
    return " ".join("MODEL%d=%s" % (k + 1, models[k] if k < len(models) else models[0]) for k in range(5))


def state_forms():
    forms = {"CREATE_KIB_MODEL_STATE": [], "CREATE_KIB_MODEL_STATE__OVERLOAD_6_1": [],
             "CREATE_KIB_MODEL_STATE_ANY": [], "PREDICT_WITH_KIB_MODEL_STATE": [],
             "PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3": [], "PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3": [],
             "DELETE_KIB_MODEL_STATE": [], "DELETE_KIB_MODEL_STATE_ANY": []}
    for code, (one, models, data, rows) in sorted(STATES.items()):
        label = "ALGORITHM %d" % code
        pinned = ("ALGORITHM",)
        if one is not None and code != 3:  # (3, the decision tree: the sweep's own call)
            forms["CREATE_KIB_MODEL_STATE"].append(
                (label, "MODEL=%s PARAMETERS=@p:ALGORITHM=%d --out STATE=state%d.csv" % (one, code, code), pinned))
        # the multilayer perceptron's newer model in the five-table form that keeps it so
        any_models = ["mlpmodel.csv"] if code == 9 else models
        for entry, used in (("CREATE_KIB_MODEL_STATE__OVERLOAD_6_1", models),
                            ("CREATE_KIB_MODEL_STATE_ANY", any_models)):
            if code != 3:
                forms[entry].append((label, "%s PARAMETERS=@p:ALGORITHM=%d" % (five_models(used), code), pinned))
        create = "CREATE_KIB_MODEL_STATE MODEL=%s PARAMETERS=@p:ALGORITHM=%d --out STATE=kept%d.csv" % \
            (one, code, code) if one is not None else \
            "CREATE_KIB_MODEL_STATE__OVERLOAD_6_1 %s PARAMETERS=@p:ALGORITHM=%d --out STATE=kept%d.csv" % \
            (five_models(models), code, code)
        if len(data) == 1:
            # (the topic model's three outputs also in the form of three results)
            for entry in ["PREDICT_WITH_KIB_MODEL_STATE"] + (["PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3"]
                                                             if code == 5 else []):
                forms[entry].append(
                    (label, "--before \"%s\" DATA=%s STATE=kept%d.csv PARAMETERS=@p:%s" % (create, data[0], code, rows),
                     ()))
        else:
            forms["PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3"].append(
                (label, "--before \"%s\" %s STATE=kept%d.csv PARAMETERS=@p:%s" %
                 (create, " ".join("DATA%d=%s" % (k + 1, d) for k, d in enumerate(data)), code, rows), ()))
        if code == 3:
            # a state deleted: the same for every algorithm
            for entry in ("DELETE_KIB_MODEL_STATE", "DELETE_KIB_MODEL_STATE_ANY"):
                forms[entry].append((label, "--before \"%s\" STATE=kept%d.csv" % (create, code), ()))
    return forms


# The trainers PSME runs, each in every form of its tables: naive Bayes in any form, the support
# vector machine's newer trainer in the six-table form and its legacy one in the larger forms (with
# the layouts of the legacy trainer's model tables, SVMTRAIN's), the random forest in the nine-table
# form only. (LOGISTICREGRESSION, which the function names but trains nothing for, is refused as a
# function without evaluation: no form to probe.)
PSME_TRAINERS = {
    "NBCTRAIN": "FUNCTION_NAME=psmenbc.csv DATA=psmegolf.csv PARAMETERS=@p:PARAM_SELECTION=0;LAPLACE=1.0;EVALUATION_SEED=1"
                " --layout \"OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)\"",
    "SVMTRAIN": "FUNCTION_NAME=psmesvm.csv DATA=golf.csv PARAMETERS=@p:PARAM_SELECTION=0;TYPE=1;EVALUATION_SEED=1"
                " --layout \"OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)\"",
    "SVMTRAIN legacy": "FUNCTION_NAME=psmesvm.csv DATA=ints.csv PARAMETERS=@p:PARAM_SELECTION=0;TYPE=2;EVALUATION_SEED=1"
                       " --layout \"OUTPUT=ID INTEGER, VALUE DOUBLE\"",
}
PSME_SPECIFIED = {
    "NBCTRAIN": ["ID INTEGER", "ID INTEGER", "ID INTEGER"],
    "SVMTRAIN legacy": ["ID INTEGER, ALPHA_COEFFICIENT DOUBLE, B INTEGER, C INTEGER",
                        "ID INTEGER, CATEGORY_ATTRIBUTE_VALUE VARCHAR(256), POSITION_OF_CATEGORY_ATTRIBUTE INTEGER",
                        "ID INTEGER"],
}
# entry -> (its FUNCTION_SPECIFIED tables, the trainer of the sweep's call)
PSME_ENTRIES = {"PSME": (0, "NBCTRAIN"), "PSME__OVERLOAD_3_4": (1, "NBCTRAIN"), "PSME__OVERLOAD_3_5": (2, "NBCTRAIN"),
                "PSME__OVERLOAD_3_6": (3, "RANDOMFOREST")}


def psme_forms():
    forms = {}
    for entry, (specified, sweep) in PSME_ENTRIES.items():
        for trainer in ("NBCTRAIN", "SVMTRAIN" if specified == 0 else "SVMTRAIN legacy"):
            if trainer == sweep:
                continue
            args = PSME_TRAINERS[trainer] + "".join(
                " --layout \"FUNCTION_SPECIFIED_%d=%s\"" % (k + 1, PSME_SPECIFIED[trainer][k]) for k in range(specified))
            forms.setdefault(entry, []).append(("FUNCTION_NAME " + trainer.split()[0], args, ()))
    return forms


FORMS = dict(state_forms(), **psme_forms())
SWEEP_LABELS = dict({"CREATE_KIB_MODEL_STATE": "ALGORITHM 3", "CREATE_KIB_MODEL_STATE__OVERLOAD_6_1": "ALGORITHM 3",
                     "CREATE_KIB_MODEL_STATE_ANY": "ALGORITHM 3"},
                    **{entry: "FUNCTION_NAME " + sweep for entry, (_, sweep) in PSME_ENTRIES.items()})


def form_cases():
    """[(pseudo entry "ENTRY@LABEL", arguments)] of every form."""
    return [("%s@%s" % (entry, label), args) for entry, forms in sorted(FORMS.items())
            for label, args, _ in forms]


def real(entry):
    """The entry a form's pseudo entry ("ENTRY@LABEL") calls."""
    return entry.split("@", 1)[0]


def label(entry):
    """The label of a form's pseudo entry, else that of the sweep's call of the entry (or None)."""
    return entry.split("@", 1)[1] if "@" in entry else SWEEP_LABELS.get(entry)


def pinned(entry):
    """The parameters a form's tables fix (their rows of the form are not the form's)."""
    if "@" not in entry:
        return ()
    return next((p for l, _, p in FORMS.get(real(entry), []) if l == label(entry)), ())
