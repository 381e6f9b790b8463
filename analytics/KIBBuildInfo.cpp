// Build information of the analytics plug-in.
namespace ZFN_KIB {
const char* kibBuildInfo() { return "zfnkib"; }
}  // namespace ZFN_KIB
