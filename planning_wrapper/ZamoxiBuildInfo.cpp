// Build information of the planning-kernel wrapper plug-in.
namespace ZAMOXI_WRAPPER {
const char* wrapperBuildInfo() { return "zfnzamoxi_wrapper"; }
}  // namespace ZAMOXI_WRAPPER
