// Native methods of the Java classes com.qzv.z3rk.vorpex.VorpexModel,
// VorpexVariable, VorpexLinearConstraint and VorpexObjective: thin layers over
// the exported model interface. Built into libz3rk when the JNI headers are
// present.
//
// No exception crosses into the Java VM: every native catches what the
// engine throws and writes "caught <kind> in <function>" to standard error.
// Lookups of Java classes, fields and methods that fail are cleared and
// answered like a missing handle.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "core_common/CoreSession.h"
#include "core_extlib/CoreRuntimeExports.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex_extlib/VorpexExtlib.h"

using namespace VORPEX_EXT;

// C linkage keeps the function name unmangled and default visibility keeps it in the dynamic
// symbol table; the VM finds natives by exactly that name.
#define JNI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The largest finite double. The double getters answer it when the handle is missing or the engine
// throws, so Java can tell it from an ordinary 0.0.
constexpr double UNDEFINED_VALUE = 1.7976931348623157e308;
// The JNI level of Java 8. JNI_OnLoad both asks GetEnv for it and returns it to the VM, so the two
// uses must stay the same.
constexpr jint JNI_VERSION = 0x10008;

// ------------------------------------------------------------------ cache

const char* const VorpexModelVorpexSolverResultPath = "com/qzv/z3rk/vorpex/VorpexModel$VorpexSolverResult";
// The slash form is what FindClass takes; the dollar sign separates a nested type from the one
// that encloses it.
const char* const VorpexModelVorpexSolutionStatusPath = "com/qzv/z3rk/vorpex/IVorpexModel$VorpexSolutionStatus";
// The same type as a field descriptor, with L in front and a semicolon behind, as GetStaticFieldID
// needs it. A renamed Java type has to be changed in both forms.
const char* const VorpexModelVorpexSolutionStatusClassPath = "Lcom/qzv/z3rk/vorpex/IVorpexModel$VorpexSolutionStatus;";
const char* const VorpexVariableDomainTypePath = "com/qzv/z3rk/vorpex/IVorpexVariable$DomainType";
const char* const VorpexVariableDomainTypeClassPath = "Lcom/qzv/z3rk/vorpex/IVorpexVariable$DomainType;";
const char* const VorpexLinearConstraintSensePath = "com/qzv/z3rk/vorpex/IVorpexLinearConstraint$Sense";
const char* const VorpexLinearConstraintSenseClassPath = "Lcom/qzv/z3rk/vorpex/IVorpexLinearConstraint$Sense;";
const char* const VorpexObjectiveSensePath = "com/qzv/z3rk/vorpex/IVorpexObjective$Sense";
const char* const VorpexObjectiveSenseClassPath = "Lcom/qzv/z3rk/vorpex/IVorpexObjective$Sense;";

// Global references, filled by initJNICache and dropped by destroyJNICache, so they stay valid
// between native calls and on other threads. An entry is null when its lookup failed, and users
// have to check for that.
jclass ClsVorpexModelVorpexSolverResult = nullptr;
jclass ClsVorpexModelVorpexSolutionStatus = nullptr;
jclass ClsVorpexVariableDomainType = nullptr;
jclass ClsVorpexLinearConstraintSense = nullptr;
jclass ClsVorpexObjectiveSense = nullptr;

// Constants in fill order; indexes below follow the interface's values.
const char* const statusNames[] = {"SOLSTAT_OPTIMAL",        "SOLSTAT_FEASIBLE",  "SOLSTAT_NOSOLUTION",
                                   "SOLSTAT_INFEASIBLE",     "SOLSTAT_UNBOUNDED", "SOLSTAT_CORRUPT_INPUT_DATA",
                                   "SOLSTAT_INTERNAL_ERROR", "SOLSTAT_UNKNOWN"};
// Indexed by the engine's status value for 0 to 6; slot 7 holds SOLSTAT_UNKNOWN for everything
// else. Reordering statusNames would change what statusConstant returns.
jobject ObjectVorpexModelVorpexSolutionStatus[8] = {};
// This order differs from the engine's values: Binary is value 1 but slot 1, Integer is value 2
// but slot 0. domainTypeConstant does the mapping and must change together with this list.
const char* const domainFillNames[] = {"Integer", "Binary", "SemiContinuous", "SemiInteger", "Continuous"};
jobject ObjectVorpexVariableDomainType[5] = {};  // in fill order
// Engine value 1 is geq in slot 2 and value 2 is equal in slot 1; constraintSenseConstant holds
// that mapping.
const char* const cstrSenseFillNames[] = {"leq", "equal", "geq"};
jobject ObjectVorpexLinearConstraintSense[3] = {};  // in fill order
// Slot 1, Minimize, belongs to engine value 1; objectiveSenseConstant answers slot 0 for other
// values.
const char* const objSenseFillNames[] = {"Maximize", "Minimize"};
jobject ObjectVorpexObjectiveSense[2] = {};

// A failed lookup leaves a pending Java exception; it is cleared here and the
// lookup answers null.
template <class T>
T cleared(JNIEnv* env, T value) {
  // The argument is evaluated before this body runs, so the check sees the exception of that very
  // JNI call. Few JNI functions may be called while an exception is pending, so it has to go
  // before the next lookup.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  return value;
}

// FindClass yields a local reference that ends with the current native call. The global one made
// from it outlives the call and also keeps the class from being unloaded.
jclass initGlobalClass(JNIEnv* env, const char* path) {
  jclass local = cleared(env, env->FindClass(path));
  if (!local) return nullptr;
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// Reads the static field that holds one enum constant. A null class gives null at once, so a type
// that was not found leaves its whole table null without further JNI calls.
jobject initGlobalObject(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  if (!cls) return nullptr;
  jfieldID id = cleared(env, env->GetStaticFieldID(cls, name, sig));
  if (!id) return nullptr;
  jobject local = cleared(env, env->GetStaticObjectField(cls, id));
  if (!local) return nullptr;
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// Takes the reference by reference and nulls it, so a second call does nothing and no stale
// pointer stays in the cache.
void destroyGlobal(JNIEnv* env, jobject& ref) {
  if (ref) env->DeleteGlobalRef(ref);
  ref = nullptr;
}
// A template because jclass is its own pointer type in C++: a jclass variable cannot bind to the
// jobject& parameter of destroyGlobal.
template <class C>
void destroyGlobalClass(JNIEnv* env, C& cls) {
  if (cls) env->DeleteGlobalRef(cls);
  cls = nullptr;
}

// Each class has to be looked up before its constants, since initGlobalObject needs it. Failures
// are not reported: the entry stays null and shows later, for example when solve finds no status
// constant and returns null.
void initJNICache(JNIEnv* env) {
  ClsVorpexModelVorpexSolverResult = initGlobalClass(env, VorpexModelVorpexSolverResultPath);
  ClsVorpexModelVorpexSolutionStatus = initGlobalClass(env, VorpexModelVorpexSolutionStatusPath);
  for (int i = 0; i < 8; ++i)
    ObjectVorpexModelVorpexSolutionStatus[i] = initGlobalObject(env, ClsVorpexModelVorpexSolutionStatus, statusNames[i],
                                                                VorpexModelVorpexSolutionStatusClassPath);
  ClsVorpexVariableDomainType = initGlobalClass(env, VorpexVariableDomainTypePath);
  for (int i = 0; i < 5; ++i)
    ObjectVorpexVariableDomainType[i] =
        initGlobalObject(env, ClsVorpexVariableDomainType, domainFillNames[i], VorpexVariableDomainTypeClassPath);
  ClsVorpexLinearConstraintSense = initGlobalClass(env, VorpexLinearConstraintSensePath);
  for (int i = 0; i < 3; ++i)
    ObjectVorpexLinearConstraintSense[i] = initGlobalObject(env, ClsVorpexLinearConstraintSense, cstrSenseFillNames[i],
                                                            VorpexLinearConstraintSenseClassPath);
  ClsVorpexObjectiveSense = initGlobalClass(env, VorpexObjectiveSensePath);
  for (int i = 0; i < 2; ++i)
    ObjectVorpexObjectiveSense[i] =
        initGlobalObject(env, ClsVorpexObjectiveSense, objSenseFillNames[i], VorpexObjectiveSenseClassPath);
}

// Runs in the reverse order of initJNICache, constants before their class. Entries that were never
// filled are null and are skipped, so a partly filled cache can be torn down too.
void destroyJNICache(JNIEnv* env) {
  for (jobject& o : ObjectVorpexObjectiveSense) destroyGlobal(env, o);
  destroyGlobalClass(env, ClsVorpexObjectiveSense);
  for (jobject& o : ObjectVorpexLinearConstraintSense) destroyGlobal(env, o);
  destroyGlobalClass(env, ClsVorpexLinearConstraintSense);
  for (jobject& o : ObjectVorpexVariableDomainType) destroyGlobal(env, o);
  destroyGlobalClass(env, ClsVorpexVariableDomainType);
  for (jobject& o : ObjectVorpexModelVorpexSolutionStatus) destroyGlobal(env, o);
  destroyGlobalClass(env, ClsVorpexModelVorpexSolutionStatus);
  destroyGlobalClass(env, ClsVorpexModelVorpexSolverResult);
}

// ------------------------------------------------------------------ conversions

jfieldID getHandleField(JNIEnv* env, jobject object) {
  // Looks the field up in the runtime class of the object, so a subclass works through its
  // inherited nativeHandle. The J stands for a Java long. A null object or a class without the
  // field gives null.
  if (!object) return nullptr;
  jclass cls = env->GetObjectClass(object);
  jfieldID id = cleared(env, env->GetFieldID(cls, "nativeHandle", "J"));
  // The field ID is no reference and stays valid while the class is loaded; the object itself
  // keeps the class loaded.
  env->DeleteLocalRef(cls);
  return id;
}

// Turns the stored Java long back into a pointer. Null comes out for a null object, a missing
// field and a handle of 0 alike, so callers need one check. T is not verified: it must be the type
// whose pointer was stored in that object.
template <class T>
T* getHandle(JNIEnv* env, jobject object) {
  jfieldID id = getHandleField(env, object);
  if (!id) return nullptr;
  return reinterpret_cast<T*>(static_cast<intptr_t>(env->GetLongField(object, id)));
}

// Only the three specializations below have a body, so using another type fails at link time. A
// field that is missing in the Java class reads as zero or false.
template <class V>
V getFieldValue(JNIEnv* env, jobject object, jclass cls, const char* name);
template <>
jdouble getFieldValue<jdouble>(JNIEnv* env, jobject object, jclass cls, const char* name) {
  jfieldID id = cleared(env, env->GetFieldID(cls, name, "D"));
  return id ? env->GetDoubleField(object, id) : 0.0;
}
template <>
jint getFieldValue<jint>(JNIEnv* env, jobject object, jclass cls, const char* name) {
  jfieldID id = cleared(env, env->GetFieldID(cls, name, "I"));
  return id ? env->GetIntField(object, id) : 0;
}
template <>
bool getFieldValue<bool>(JNIEnv* env, jobject object, jclass cls, const char* name) {
  jfieldID id = cleared(env, env->GetFieldID(cls, name, "Z"));
  return id ? env->GetBooleanField(object, id) != JNI_FALSE : false;
}

// The Java string as UTF-8 for the duration of one call.
class Utf8 {
public:
  // A null string leaves m_text null, and get() then answers an empty text. The characters are in
  // the VM's modified UTF-8, where a code point above U+FFFF takes two three-byte sequences.
  Utf8(JNIEnv* env, jstring s) : m_env(env), m_s(s), m_text(s ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
  ~Utf8() {
    // The VM wants the same string back together with the characters, which is why m_s is kept.
    // This also runs when an engine exception unwinds through the native.
    if (m_text) m_env->ReleaseStringUTFChars(m_s, m_text);
  }
  // A copy would release the same characters twice.
  Utf8(const Utf8&) = delete;
  Utf8& operator=(const Utf8&) = delete;
  // The pointer is valid only while this object lives, so the object must be a named local that
  // outlasts the engine call using the text.
  const char* get() const { return m_text ? m_text : ""; }

private:
  JNIEnv* m_env;
  jstring m_s;
  const char* m_text;
};

// Calls name() on the enum constant, so the engine matches by text and the order of the Java
// constants plays no part. If name() throws, the exception is cleared and the result is null.
jstring getEnumValue(JNIEnv* env, jobject object, jclass enumClass) {
  if (!object || !enumClass) return nullptr;
  jmethodID name = cleared(env, env->GetMethodID(enumClass, "name", "()Ljava/lang/String;"));
  if (!name) return nullptr;
  return static_cast<jstring>(cleared(env, env->CallObjectMethod(object, name)));
}

// A constant named Binary arrives as the text "Binary", which the engine's own parser turns into
// its value. A null object or an uncached enum class gives Continuous without calling the parser.
VorpexVariable::DomainType getVorpexVariableDomainType(JNIEnv* env, jobject object) {
  jstring s = getEnumValue(env, object, ClsVorpexVariableDomainType);
  if (!s) return VorpexVariable::Continuous;
  Utf8 text(env, s);
  return StringToVorpexVariableDomainType(text.get());
}
// Works like the domain type conversion, with leq as the answer when no name can be read.
VorpexLinearConstraint::Sense getVorpexLinearConstraintSense(JNIEnv* env, jobject object) {
  jstring s = getEnumValue(env, object, ClsVorpexLinearConstraintSense);
  if (!s) return VorpexLinearConstraint::leq;
  Utf8 text(env, s);
  return StringToVorpexLinearConstraintSense(text.get());
}
// Here the answer without a readable name is Minimize.
VorpexObjective::Sense getVorpexObjectiveSense(JNIEnv* env, jobject object) {
  jstring s = getEnumValue(env, object, ClsVorpexObjectiveSense);
  if (!s) return VorpexObjective::Minimize;
  Utf8 text(env, s);
  return StringToVorpexObjectiveSense(text.get());
}

// Maps the engine's value to the fill order of the table: 1 gives slot 1 (Binary), 2 gives slot 0
// (Integer), 3 and 4 give slots 2 and 3. The result is the cached global reference, or null if the
// lookup failed at load.
jobject domainTypeConstant(VorpexVariable::DomainType t) {
  switch (int(t)) {
    case 1:
      return ObjectVorpexVariableDomainType[1];
    case 2:
      return ObjectVorpexVariableDomainType[0];
    case 3:
      return ObjectVorpexVariableDomainType[2];
    case 4:
      return ObjectVorpexVariableDomainType[3];
    // Every other value, 0 included, is answered with Continuous.
    default:
      return ObjectVorpexVariableDomainType[4];
  }
}
// The table runs leq, equal, geq, so value 1 picks slot 2 and value 2 picks slot 1; other values
// fall to leq.
jobject constraintSenseConstant(VorpexLinearConstraint::Sense s) {
  switch (int(s)) {
    case 1:
      return ObjectVorpexLinearConstraintSense[2];
    case 2:
      return ObjectVorpexLinearConstraintSense[1];
    default:
      return ObjectVorpexLinearConstraintSense[0];
  }
}
jobject objectiveSenseConstant(VorpexObjective::Sense s) {
  return int(s) == 1 ? ObjectVorpexObjectiveSense[1] : ObjectVorpexObjectiveSense[0];
}
// Values 0 to 6 index the table directly; -1 or 9, for example, would give slot 7,
// SOLSTAT_UNKNOWN. The range check also keeps the index inside the array.
jobject statusConstant(VorpexSolutionStatus s) {
  const int v = int(s);
  return (v >= 0 && v <= 6) ? ObjectVorpexModelVorpexSolutionStatus[v] : ObjectVorpexModelVorpexSolutionStatus[7];
}

// Gives the caller a local reference of its own, which the VM drops after the native returns,
// while the global one stays in the cache. NewLocalRef is not called for an entry that was never
// filled.
jobject localRef(JNIEnv* env, jobject global) { return global ? env->NewLocalRef(global) : nullptr; }

// Runs body; any exception is reported and answered with fallback.
template <class R, class F>
R guarded(const char* function, R fallback, F body) {
  // A C++ exception must not unwind into VM frames, where the behaviour is undefined. Locals of
  // body, such as Utf8 texts, are destroyed before a handler runs, so their strings are already
  // released.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // The first matching handler wins, so bad_alloc and logic_error have to stand before their
    // base std::exception. An out_of_range, for instance, is reported as logic_error.
    std::fprintf(stderr, "caught bad_alloc in %s\n", function);
  } catch (const std::logic_error& e) {
    std::fprintf(stderr, "caught logic_error in %s: %s\n", function, e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "caught exception in %s: %s\n", function, e.what());
  } catch (const char* e) {
    std::fprintf(stderr, "caught C-string exception in %s: %s\n", function, e);
  } catch (...) {
    std::fprintf(stderr, "caught unknown exception in %s\n", function);
  }
  // Reached only after a handler, since a normal result returns from inside the try block.
  std::fflush(stderr);
  return fallback;
}
// guarded needs a value to return, so the body is wrapped in a lambda that yields a dummy 0, which
// is then ignored.
template <class F>
void guardedVoid(const char* function, F body) {
  guarded<int>(function, 0, [&] {
    body();
    return 0;
  });
}

// C stdio and Java buffer their output separately; flushing at once keeps the line near the Java
// output around it.
void sayAndFlush(const char* text) {
  std::fprintf(stdout, "%s\n", text);
  std::fflush(stdout);
}

}  // namespace

// ------------------------------------------------------------------ VM hooks

JNI_EXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  // An environment at this JNI level is needed for any lookup. The -1 is no valid version, so the
  // VM refuses to load the library.
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION) != JNI_OK) return -1;
  // Has no result to check: the library loads even when some Java types are absent, and the
  // natives that need them fall back later.
  initJNICache(env);
  return JNI_VERSION;
}

// Needs an environment to delete the global references; when none is available the cache is left
// as it is.
JNI_EXPORT void JNI_OnUnload(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION) != JNI_OK) return;
  destroyJNICache(env);
}

// ------------------------------------------------------------------ VorpexModel

#define NATIVE(cls, name) JNI_EXPORT auto JNICALL Java_com_qzv_z3rk_vorpex_##cls##_##name

// NATIVE builds the exported name Java_com_qzv_z3rk_vorpex_VorpexModel_CreateVorpexModelNative,
// which must match the Java package, class and method. The arrow after the parameter list gives
// the return type.
NATIVE(VorpexModel, CreateVorpexModelNative)(JNIEnv* env, jobject self, jstring name)->jlong {
  return guarded<jlong>("VorpexModel.CreateVorpexModelNative", 0, [&]() -> jlong {
    jfieldID field = getHandleField(env, self);
    Utf8 text(env, name);
    VorpexModel2* model =
        CreateVorpexModel2(text.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The pointer goes through intptr_t so that the conversion to the 64-bit jlong is well defined
    // for any pointer width. A null model becomes handle 0, which the other natives treat as
    // missing.
    const jlong handle = static_cast<jlong>(reinterpret_cast<intptr_t>(model));
    // Storing the handle here is what lets later calls on the same Java object find the model; it
    // is returned as well.
    if (field) env->SetLongField(self, field, handle);
    return handle;
  });
}

// Calling this on an object without a model does nothing. Only the model's own field is set to 0;
// handles held by variable, constraint or objective objects are not touched.
NATIVE(VorpexModel, releaseNative)(JNIEnv* env, jobject self)->void {
  guardedVoid("VorpexModel.releaseNative", [&] {
    jfieldID field = getHandleField(env, self);
    if (!field) return;
    auto* model = reinterpret_cast<VorpexModel2*>(static_cast<intptr_t>(env->GetLongField(self, field)));
    if (!model) return;
    // The handle is cleared first: a second release or a later call finds 0.
    env->SetLongField(self, field, 0);
    // If this throws, the field is already 0, so the release is not tried again on the same
    // pointer.
    model->release();
  });
}

NATIVE(VorpexModel, getName)(JNIEnv* env, jobject self)->jstring {
  return guarded<jstring>("VorpexModel.getName", nullptr, [&]() -> jstring {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    // A missing handle gives Java null, not an empty string.
    return m ? env->NewStringUTF(m->getName()) : nullptr;
  });
}

NATIVE(VorpexModel, addExtraParameter)(JNIEnv* env, jobject self, jstring key, jstring value)->void {
  guardedVoid("VorpexModel.addExtraParameter", [&] {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    if (!m) return;
    // A null key or value reaches the engine as an empty text, not as a null pointer.
    Utf8 k(env, key), v(env, value);
    m->addExtraParameter(k.get(), v.get());
  });
}

// Returns the new variable's pointer as a handle and sets no Java field, unlike the creation of
// the model. The answer is 0 when the model handle is missing or the engine throws, and a null
// type counts as Continuous.
NATIVE(VorpexModel, createVariableNative)
(JNIEnv* env, jobject self, jobject type, jstring name, jdouble lb, jdouble ub)->jlong {
  return guarded<jlong>("VorpexModel.createVariableNative", 0, [&]() -> jlong {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    if (!m) return 0;
    Utf8 text(env, name);
    return static_cast<jlong>(
        reinterpret_cast<intptr_t>(m->createVariable(getVorpexVariableDomainType(env, type), lb, ub, text.get())));
  });
}

// -1 marks a missing handle or an exception, which keeps it apart from 0, a model without
// variables.
NATIVE(VorpexModel, getNbOfVariables)(JNIEnv* env, jobject self)->jlong {
  return guarded<jlong>("VorpexModel.getNbOfVariables", -1, [&]() -> jlong {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    return m ? jlong(m->getNbOfVariables()) : -1;
  });
}

// A null sense is taken as leq. As with variables, the handle is only returned, and 0 means that
// no constraint was created.
NATIVE(VorpexModel, createLinearConstraintNative)
(JNIEnv* env, jobject self, jobject sense, jstring name, jdouble rhs)->jlong {
  return guarded<jlong>("VorpexModel.createLinearConstraintNative", 0, [&]() -> jlong {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    if (!m) return 0;
    Utf8 text(env, name);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(
        m->createLinearConstraint(getVorpexLinearConstraintSense(env, sense), rhs, text.get())));
  });
}

// Uses the same -1 convention as getNbOfVariables.
NATIVE(VorpexModel, getNbOfLinearConstraints)(JNIEnv* env, jobject self)->jlong {
  return guarded<jlong>("VorpexModel.getNbOfLinearConstraints", -1, [&]() -> jlong {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    return m ? jlong(m->getNbOfLinearConstraints()) : -1;
  });
}

// A null sense is taken as Minimize; 0 means that no objective was created.
NATIVE(VorpexModel, createObjectiveNative)(JNIEnv* env, jobject self, jobject sense, jstring name)->jlong {
  return guarded<jlong>("VorpexModel.createObjectiveNative", 0, [&]() -> jlong {
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    if (!m) return 0;
    Utf8 text(env, name);
    return static_cast<jlong>(
        reinterpret_cast<intptr_t>(m->createObjective(getVorpexObjectiveSense(env, sense), text.get())));
  });
}

NATIVE(VorpexModel, solve)(JNIEnv* env, jobject self, jobject params)->jobject {
  return guarded<jobject>("VorpexModel.solve", nullptr, [&]() -> jobject {
    // Comes before the handle check, so it takes effect even when the call then returns null.
    setTraceFile(true);
    VorpexModel2* m = getHandle<VorpexModel2>(env, self);
    if (!m) return nullptr;
    // With null params this object goes to the engine just as its constructor left it.
    VorpexSolverParameters2 p;
    if (params) {
      // Uses the runtime class, so a subclass of the parameter type works too. Each member below
      // is overwritten even if its Java field is missing: timeLimit would then be 0.0 and not the
      // constructor's value, so the names here and in Java must agree.
      jclass cls = env->GetObjectClass(params);
      p.analyseNumerics = getFieldValue<bool>(env, params, cls, "analyseNumerics");
      p.timeLimit = getFieldValue<jdouble>(env, params, cls, "timeLimit");
      p.reserveTime = getFieldValue<jdouble>(env, params, cls, "reserveTime");
      p.useCpuTime = getFieldValue<bool>(env, params, cls, "useCpuTime");
      p.solutionLimit = getFieldValue<jint>(env, params, cls, "solutionLimit");
      p.nodeLimit = getFieldValue<jint>(env, params, cls, "nodeLimit");
      p.memoryLimit = getFieldValue<jint>(env, params, cls, "memoryLimit");
      p.fuzzFilterModel = getFieldValue<bool>(env, params, cls, "fuzzFilterModel");
      p.fuzzFilterSolution = getFieldValue<bool>(env, params, cls, "fuzzFilterSolution");
      p.binaryRoundModel = getFieldValue<bool>(env, params, cls, "binaryRoundModel");
      p.nrOfBinaryDigits = getFieldValue<jint>(env, params, cls, "nrOfBinaryDigits");
      p.verbosity = getFieldValue<bool>(env, params, cls, "verbosity");
      p.threads = getFieldValue<jint>(env, params, cls, "threads");
      p.checkModel = getFieldValue<bool>(env, params, cls, "checkModel");
      p.checkSolution = getFieldValue<bool>(env, params, cls, "checkSolution");
      p.dumpModel = getFieldValue<bool>(env, params, cls, "dumpModel");
      p.dumpSolution = getFieldValue<bool>(env, params, cls, "dumpSolution");
      p.dumpNativeModel = getFieldValue<bool>(env, params, cls, "dumpNativeModel");
      p.dumpNativeParameters = getFieldValue<bool>(env, params, cls, "dumpNativeParameters");
      p.dumpNativeSolution = getFieldValue<bool>(env, params, cls, "dumpNativeSolution");
      p.dumpIfFailed = getFieldValue<bool>(env, params, cls, "dumpIfFailed");
      env->DeleteLocalRef(cls);
    }
    // The engine runs before any Java result is built. If one of the steps below fails, the caller
    // gets null although the solve has already taken place.
    const VorpexSolverResult r = m->solve(p);
    // This is the cached global reference. It is only passed on as an argument, so no local
    // reference is made.
    jobject status = statusConstant(r.solutionStatus);
    if (!status) {
      sayAndFlush("jSolutionStatus is null");
      return nullptr;
    }
    // Checked before the class is used for the constructor lookup; it prints the same text as a
    // missing constructor.
    if (!ClsVorpexModelVorpexSolverResult) {
      sayAndFlush("mIdCtor is null");
      return nullptr;
    }
    // The signature asks for a constructor with one VorpexModel argument, which NewObject below
    // fills with self.
    jmethodID ctor = cleared(
        env, env->GetMethodID(ClsVorpexModelVorpexSolverResult, "<init>", "(Lcom/qzv/z3rk/vorpex/VorpexModel;)V"));
    if (!ctor) {
      sayAndFlush("mIdCtor is null");
      return nullptr;
    }
    // getSession is reached only if a session exists, so solving also works without one; then the
    // debug message is skipped. initMessage and exitMessage form a pair around the streamed text.
    if (CORE::CoreSession::hasSession()) {
      CORE::CoreMessageManager& mgr = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
      mgr.initMessage(mgr, CORE::MSGMGR_DEBUG_LEVEL, 0, L"vorpex") << L"Returning result";
      mgr.exitMessage();
    }
    // The Java constructor may throw; cleared then turns that into null, which ends the call with
    // a message.
    jobject result = cleared(env, env->NewObject(ClsVorpexModelVorpexSolverResult, ctor, self));
    if (!result) {
      sayAndFlush("vorpexSolverResultObj is null");
      return nullptr;
    }
    // The descriptor reads as two doubles, three longs, the status object and two doubles,
    // returning void. It must match both the Java method and the argument order of the call below.
    jmethodID modify =
        cleared(env, env->GetMethodID(ClsVorpexModelVorpexSolverResult, "modify",
                                      "(DDJJJLcom/qzv/z3rk/vorpex/IVorpexModel$VorpexSolutionStatus;DD)V"));
    if (!modify) {
      sayAndFlush("mIdModify is null");
      return nullptr;
    }
    // Variable arguments are not checked against the signature. The casts to jlong matter because
    // each J is read as 64 bits; a narrower integer could be misread.
    env->CallVoidMethod(result, modify, r.usedRealTime, r.usedCpuTime, jlong(r.nbSolutions), jlong(r.nbNodes),
                        jlong(r.nbNodesLeft), status, r.objectiveValue, r.objectiveBound);
    // An exception from modify is dropped and the result is still returned, with whatever values
    // modify had set by then.
    if (env->ExceptionCheck()) env->ExceptionClear();
    return result;
  });
}

// ------------------------------------------------------------------ VorpexVariable

#define HANDLE_GETTER(cls, iface, method, jtype, fallback, expr)       \
  NATIVE(cls, method)(JNIEnv * env, jobject self)->jtype {             \
    return guarded<jtype>(#cls "." #method, fallback, [&]() -> jtype { \
      iface* o = getHandle<iface>(env, self);                          \
      if (!o) return fallback;                                         \
      return expr;                                                     \
    });                                                                \
  }
// The value is dropped without a message when the handle is missing. The Java method and the
// engine method share one name, so the macro needs it only once.
#define HANDLE_DOUBLE_SETTER(cls, iface, method)                         \
  NATIVE(cls, method)(JNIEnv * env, jobject self, jdouble value)->void { \
    guardedVoid(#cls "." #method, [&] {                                  \
      if (iface* o = getHandle<iface>(env, self)) o->method(value);      \
    });                                                                  \
  }

// The last argument is an expression that may use o and env, names that exist only inside the
// macro body. The fallback covers both a missing handle and an exception, and enum getters wrap
// their cached constant in localRef.
HANDLE_GETTER(VorpexVariable, VorpexVariable, getName, jstring, nullptr, env->NewStringUTF(o->getName()))
HANDLE_GETTER(VorpexVariable, VorpexVariable, getDomainType, jobject, nullptr,
              localRef(env, domainTypeConstant(o->getDomainType())))
HANDLE_GETTER(VorpexVariable, VorpexVariable, getLowerBnd, jdouble, UNDEFINED_VALUE, o->getLowerBnd())
HANDLE_GETTER(VorpexVariable, VorpexVariable, getUpperBnd, jdouble, UNDEFINED_VALUE, o->getUpperBnd())
HANDLE_GETTER(VorpexVariable, VorpexVariable, getPrimalValue, jdouble, UNDEFINED_VALUE, o->getPrimalValue())
HANDLE_GETTER(VorpexVariable, VorpexVariable, getRCValue, jdouble, UNDEFINED_VALUE, o->getRCValue())
HANDLE_DOUBLE_SETTER(VorpexVariable, VorpexVariable, setLowerBnd)
HANDLE_DOUBLE_SETTER(VorpexVariable, VorpexVariable, setUpperBnd)
HANDLE_DOUBLE_SETTER(VorpexVariable, VorpexVariable, setPrimalValue)

NATIVE(VorpexVariable, setDomainType)(JNIEnv* env, jobject self, jobject type)->void {
  // The type is converted only if the handle is present. A null type sets the variable to
  // Continuous and does not leave it unchanged.
  guardedVoid("VorpexVariable.setDomainType", [&] {
    if (VorpexVariable* o = getHandle<VorpexVariable>(env, self))
      o->setDomainType(getVorpexVariableDomainType(env, type));
  });
}

// ------------------------------------------------------------------ VorpexLinearConstraint

HANDLE_GETTER(VorpexLinearConstraint, VorpexLinearConstraint, getName, jstring, nullptr,
              env->NewStringUTF(o->getName()))
HANDLE_GETTER(VorpexLinearConstraint, VorpexLinearConstraint, getSense, jobject, nullptr,
              localRef(env, constraintSenseConstant(o->getSense())))
HANDLE_GETTER(VorpexLinearConstraint, VorpexLinearConstraint, getRhs, jdouble, UNDEFINED_VALUE, o->getRhs())
HANDLE_GETTER(VorpexLinearConstraint, VorpexLinearConstraint, getDualValue, jdouble, UNDEFINED_VALUE, o->getDualValue())
HANDLE_DOUBLE_SETTER(VorpexLinearConstraint, VorpexLinearConstraint, setRhs)

NATIVE(VorpexLinearConstraint, setSense)(JNIEnv* env, jobject self, jobject sense)->void {
  // A null sense changes the constraint to leq.
  guardedVoid("VorpexLinearConstraint.setSense", [&] {
    if (VorpexLinearConstraint* o = getHandle<VorpexLinearConstraint>(env, self))
      o->setSense(getVorpexLinearConstraintSense(env, sense));
  });
}

NATIVE(VorpexLinearConstraint, addMonom)(JNIEnv* env, jobject self, jlong variable, jdouble coefficient)->void {
  // The variable arrives as a handle value and not as a Java object, so no field is read for it.
  // It must be a handle from createVariableNative, since the cast cannot check it.
  guardedVoid("VorpexLinearConstraint.addMonom", [&] {
    VorpexLinearConstraint* o = getHandle<VorpexLinearConstraint>(env, self);
    auto* v = reinterpret_cast<VorpexVariable*>(static_cast<intptr_t>(variable));
    // The engine takes the variable by reference, so a zero handle has to be caught before the
    // dereference. Note the order: coefficient first, variable second, the reverse of the Java
    // call.
    if (o && v) o->addMonom(coefficient, *v);
  });
}

// ------------------------------------------------------------------ VorpexObjective

HANDLE_GETTER(VorpexObjective, VorpexObjective, getName, jstring, nullptr, env->NewStringUTF(o->getName()))
HANDLE_GETTER(VorpexObjective, VorpexObjective, getSense, jobject, nullptr,
              localRef(env, objectiveSenseConstant(o->getSense())))
HANDLE_GETTER(VorpexObjective, VorpexObjective, getValue, jdouble, UNDEFINED_VALUE, o->getValue())
HANDLE_GETTER(VorpexObjective, VorpexObjective, getBound, jdouble, UNDEFINED_VALUE, o->getBound())
HANDLE_DOUBLE_SETTER(VorpexObjective, VorpexObjective, setValue)

NATIVE(VorpexObjective, setSense)(JNIEnv* env, jobject self, jobject sense)->void {
  // A null sense sets Minimize.
  guardedVoid("VorpexObjective.setSense", [&] {
    if (VorpexObjective* o = getHandle<VorpexObjective>(env, self)) o->setSense(getVorpexObjectiveSense(env, sense));
  });
}

NATIVE(VorpexObjective, addMonom)(JNIEnv* env, jobject self, jlong variable, jdouble coefficient)->void {
  // Follows the same rules as the constraint's addMonom: a raw variable handle, and nothing is
  // added if either pointer is null.
  guardedVoid("VorpexObjective.addMonom", [&] {
    VorpexObjective* o = getHandle<VorpexObjective>(env, self);
    auto* v = reinterpret_cast<VorpexVariable*>(static_cast<intptr_t>(variable));
    if (o && v) o->addMonom(coefficient, *v);
  });
}
