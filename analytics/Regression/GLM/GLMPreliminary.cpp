/*
 * Guards a GLM fit by refusing unsuitable links and values outside the family's range.
 * verifyInputArgs() tests the link before it looks at the response, and verifyResponse() serves
 * both the input and the fitted means, with the mode selecting the wording and, for grouped
 * binomial data, the expected layout. Each refusal writes a trace text and raises an error, so a
 * normal return means that no check objected.
 */
#include "Regression/GLM/GLMPreliminary.h"

#include "Regression/GLM/GLMDispatch.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// The refusal text traced for each family.
const char* refusalText(std::int32_t family) {
  // An ordinal model has no text of its own, so refusing its link traces an empty string; the
  // error raised still names family and link.
  switch (family) {
    case FAMILY_GAUSSIAN:
      return "GLM: Gaussian distribution supports only links: identiy, log, and inverse";
    case FAMILY_POISSON:
      return "GLM: Poisson distribution supports only links: identiy, and log";
    case FAMILY_BINOMIAL:
      return "GLM: Binomial distribution supports only links: logit, probit, log, and comploglog";
    case FAMILY_GAMMA:
      return "GLM: Gamma distribution supports only links: identiy, inverse, and log";
    case FAMILY_INVERSE_GAUSSIAN:
      return "GLM: Inverse-Gaussian distribution supports only links: 1/mu^2, identiy, inverse, and log";
    case FAMILY_NEGATIVE_BINOMIAL:
      return "GLM: Negative binomial distribution supports only links: identity, log and sqrt";
    default:
      return "";
  }
}

[[noreturn]] void invalidResponse(const GLMFitArgs& args, int mode, const char* tag, const char* text) {
  // The word goes into both the trace and the error. The texts start with a colon because they
  // follow it directly, as in "GLM input: Poisson distribution ...".
  const char* word = mode == GLMPreliminary::INPUT ? "input" : "fitted";
  KIB_TRACE(TRACE_KIB_GLM, 1) << "GLM " << word << text;
  KIB_RAISE(ERR_KIB_GLM_INVALID_RESPONSE, "VAL", word, "VAL", GLMSerialisation::getFamilyName(args.family), "VAL", tag);
}

}  // namespace

bool GLMPreliminary::admits(std::int32_t family, std::int32_t link) {
  if (family < FAMILY_GAUSSIAN || family > FAMILY_ORDINAL) return true;
  // The dispatchers are called with a functor that does nothing, just for their return value.
  // Which pairs are admitted therefore follows the dispatch itself, and no second list has to be
  // kept in step with it.
  const auto none = []<class F, class L>() {};
  const ExpFml f = static_cast<ExpFml>(family);
  const LinkFunc l = static_cast<LinkFunc>(link);
  return glmDispatchNonOrdinal(f, l, none) || glmDispatchOrdinal(f, l, none);
}

void GLMPreliminary::throwError(const GLMFitArgs& args, const std::string& text) {
  KIB_TRACE(TRACE_KIB_GLM, 1) << text;
  KIB_RAISE(ERR_KIB_GLM_PARAMETER_MISMATCH, "VAL", GLMSerialisation::getFamilyName(args.family), "VAL",
            GLMSerialisation::getLinkName(args.link));
}

void GLMPreliminary::verifyInputArgs(const GLMFitArgs& args) {
  if (!admits(args.family, args.link)) throwError(args, refusalText(args.family));
  // The response pointer is dereferenced here and must be set by the caller.
  verifyResponse(args, *args.response, INPUT);
}

void GLMPreliminary::verifyResponse(const GLMFitArgs& args, const GLMVector& values, int mode) {
  // A value equal to the bound passes, and so does an empty vector. The second limit in the loop
  // keeps a count larger than the vector from reading past its end.
  auto firstBelow = [&](double bound, std::size_t count) {
    for (std::size_t i = 0; i < count && i < values.size(); ++i)
      if (values[i] < bound) return true;
    return false;
  };
  switch (args.family) {
    case FAMILY_POISSON:
      // Zero is a valid count and passes.
      if (firstBelow(0.0, values.size()))
        invalidResponse(args, mode, "NEGATIVE", ": Poisson distribution must not have negative response");
      break;
    case FAMILY_NEGATIVE_BINOMIAL:
      if (firstBelow(0.0, values.size()))
        invalidResponse(args, mode, "NEGATIVE", ": Negative binomial distribution must not have negative response");
      break;
    case FAMILY_GAMMA:
      // The whole vector is scanned for negatives first, so the values 0 and -1 together are
      // reported as NEGATIVE, while a zero alone reaches the second test and is reported as
      // NON-POSITIVE.
      if (firstBelow(0.0, values.size()))
        invalidResponse(args, mode, "NEGATIVE", ": Gamma distribution must not have negative response");
      // the gamma density, deviance and log-likelihood need y > 0, as the
      // inverse Gaussian ones do: a zero response is refused as well
      if (firstBelow(1e-10, values.size()))
        invalidResponse(args, mode, "NON-POSITIVE", ": Gamma distribution must not have non-positive response");
      break;
    case FAMILY_INVERSE_GAUSSIAN:
      // One test covers both cases here, so a negative value is also tagged NON-POSITIVE. Positive
      // values below 1e-10 count as zero.
      if (firstBelow(1e-10, values.size()))
        invalidResponse(args, mode, "NON-POSITIVE",
                        ": Inverse-Gaussian distribution must not have non-positive response");
      break;
    case FAMILY_BINOMIAL: {
      const std::size_t n = args.numRows;
      if (!args.grouped) {
        for (double v : values)
          if (v < 0.0 || v > 1.0)
            invalidResponse(args, mode, "OUTSIDE-[0, 1]",
                            ": Binomial distribution must not have response outside range of [0, 1]");
      } else if (mode == INPUT) {
        // Grouped input holds the n trial counts first and then the n success counts: with n = 2,
        // the values 10, 5, 3, 5 mean 3 of 10 and 5 of 5. A shorter vector is left unchecked,
        // which keeps the index n + i within bounds.
        if (n == 0 || values.size() < 2 * n) break;
        for (std::size_t i = 0; i < n; ++i)
          if (values[i] < 1e-10)
            invalidResponse(args, mode, "TRAILS-NOT-POSITIVE",
                            ": Binomial distribution must not have non-positive trails");
        // Each success count is compared with the trials of its own row and may equal them.
        for (std::size_t i = 0; i < n; ++i)
          if (values[n + i] < 0.0 || values[n + i] > values[i])
            invalidResponse(args, mode, "OUTSIDE-[0, ni]",
                            ": Binomial distribution must not have sucess outside range of [0, ni]");
      } else {
        // Fitted values are one proportion per row, not counts, so the limit is 1 although the tag
        // names ni.
        for (std::size_t i = 0; i < n && i < values.size(); ++i)
          if (values[i] < 0.0 || values[i] > 1.0)
            invalidResponse(args, mode, "OUTSIDE-[0, ni]",
                            ": Binomial distribution must not have sucess outside range of [0, ni]");
      }
      break;
    }
    // Gaussian and ordinal responses get no range check here.
    default:
      break;
  }
}

}  // namespace ZFN_KIB
