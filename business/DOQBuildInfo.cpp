// Build information of the business plug-in.
namespace businessFunctions {
const char* doqBuildInfo() { return "zfndoq"; }
}  // namespace businessFunctions
