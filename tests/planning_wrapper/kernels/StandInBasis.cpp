// Stand-in of the basis package: HELLO_WORLD, ECHO, APS_COM_VERSION_GET.
#include "StandInKernel.h"
#include "api_kernels.h"

namespace {

// Each operation reads the script anew and the class adds no fields, so one instance can serve
// calls from several threads.
class BasisPackage final : public IQZVBASMorvaneInterface_8 {
public:
  int HELLO_WORLD(QuvexHandle&, ZamoxiMorvane::OutputItabWrapperInterface& out) override {
    const auto s = standin_kernel::Script::current();
    // With no input table, the script steps that read a column are skipped; throw, terminate and
    // meet still act. The template argument is spelled out because it can't be deduced from
    // nullptr.
    s.before<ZamoxiMorvane::InputItabWrapperInterface>(nullptr);
    for (int r = 0; r < s.rows; ++r) out.appendToCol(0, "CHAR100", "Hello World");
    s.after(out, "CHAR100");
    return 0;
  }
  int ECHO(QuvexHandle&, ZamoxiMorvane::InputItabWrapperInterface& in,
           ZamoxiMorvane::OutputItabWrapperInterface& out) override {
    const auto s = standin_kernel::Script::current();
    s.before(&in);
    const unsigned n = in.size();
    // Comparing two reads takes two rows, so shorter inputs skip this check. The first text is
    // copied before the second read, which may reuse its buffer: rows "V0" and "V1" pass when both
    // reads give the same pointer and the copy still differs from the second text.
    if (s.selfCheck && n >= 2) {
      const char* first = nullptr;
      const char* second = nullptr;
      in.readFromCol(0, 0, "CHAR100", first);
      const std::string firstText = first;
      in.readFromCol(1, 0, "CHAR100", second);
      if (first != second || firstText == second) throw std::runtime_error("selfcheck: text pointer");
    }
    for (unsigned r = 0; r < n; ++r) {
      const char* v = nullptr;
      in.readFromCol(r, 0, "CHAR100", v);
      const unsigned size = out.appendToCol(0, "CHAR100", v);
      // Row r makes the column r + 1 long, provided the output started empty: the first append
      // must answer 1.
      if (s.selfCheck && size != r + 1) throw std::runtime_error("selfcheck: append size");
    }
    s.after(out, "CHAR100");
    return 0;
  }
  int APS_COM_VERSION_GET(QuvexHandle&, ZamoxiMorvane::SingleRowInputItabWrapperInterface& com, int* pRc,
                          ZamoxiMorvane::OutputItabWrapperInterface& etRc, int getVersion, int* pRelease, int* pBuild,
                          int* pPatch, int* pChange, int* pReleaseBuildPatch,
                          ZamoxiMorvane::OutputItabWrapperInterface& etVersion) override {
    const auto s = standin_kernel::Script::current();
    s.before(&com);
    const char* sim = nullptr;
    com.readFromCol(0, 3, "SIMVERSION", sim);
    const std::string simVersion = sim ? sim : "";
    int k = 0;
    // The list order decides the values: rc=5 stores 5 in pRc, 6 in pRelease and so on up to 10 in
    // pReleaseBuildPatch. Without rc= nothing is written.
    for (int* p : {pRc, pRelease, pBuild, pPatch, pChange, pReleaseBuildPatch}) s.store(p, k++);
    for (int r = 0; r < s.rows; ++r) standin_kernel::appendRcRow(etRc, simVersion.c_str(), false);
    if (getVersion != 0) {
      for (int r = 0; r < s.rows; ++r) {
        // The index restarts for each row and runs from 0 to 11, so these appends must stay in the
        // table's column order.
        unsigned c = 0;
        etVersion.appendToCol(c++, "MODULE_NAME", "STANDIN");
        for (const char* name : {"RELEASE_NO", "BUILD_NO", "PATCH_LEVEL"}) etVersion.appendToCol(c++, name, 1);
        etVersion.appendToCol(c++, "OPSYS_INFO", "linux");
        etVersion.appendToCol(c++, "CHANGE_LIST_NO", 1);
        etVersion.appendToCol(c++, "LAST_MOD_TIME", "");
        etVersion.appendToCol(c++, "FILE_SIZE", 0);
        etVersion.appendToCol(c++, "DEBUG", 0);
        for (const char* name : {"BRANCH_INFO", "TDZX_MAKE_ID", "MAKE_ID"}) etVersion.appendToCol(c++, name, "");
      }
    }
    s.after(etRc, "SIMVERSION");
    return 0;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IQZVBASMorvaneInterface_8* getMorvaneInterface_8() {
  static BasisPackage package;
  return standin_kernel::Script::factoryAnswer(package);
}
