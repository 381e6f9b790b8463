// Build information of the optimization engine.
namespace CORE {
const char* engineBuildInfo() { return "z3rk"; }
}  // namespace CORE
