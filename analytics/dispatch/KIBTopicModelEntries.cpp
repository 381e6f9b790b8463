// Area methods of the LDA topic model: estimation (three table layouts) and
// inference (three layouts, and LDAINFERENCE_ANY with the model kept under
// STATE_ID, algorithm 5, also taken when its topic-word table is empty).
#include "frame/KIBObj.h"
#include "TextAnalysis/LDA/Estimate.h"
#include "TextAnalysis/LDA/Inference.h"
#include "TextAnalysis/LDA/LDAInferenceStateModel.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

// Runs the estimation driver for the layout with five output tables. The handles all have one
// type, so the compiler cannot catch two tables passed in the wrong order. The driver's order is
// data, params, dictionary, topicWord, docTopic, statistics, generalInfo, topWords, assignment.
void CKIB::LDAESTIMATE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& dictionary,
                       KIBTableHandle& topicWord, KIBTableHandle& docTopic, KIBTableHandle& generalInfo,
                       KIBTableHandle& topWords) const {
  // The two nulls hold the places of statistics and assignment, which this layout lacks; the
  // tables after the first null must not move up into it.
  kibRunDriverWithAllocator<KIBLDAEstimateDriverPop>("KibLDAEstimate", data.get(), params.get(), dictionary.get(),
                                                     topicWord.get(), docTopic.get(), nullptr, generalInfo.get(),
                                                     topWords.get(), nullptr);
}

// Differs from LDAESTIMATE in the ninth table place alone, which now carries the caller's
// assignment table; statistics stays null.
void CKIB::LDAESTIMATE__OVERLOAD_2_6(const KIBTableHandle& data, const KIBTableHandle& params,
                                     KIBTableHandle& dictionary, KIBTableHandle& topicWord, KIBTableHandle& docTopic,
                                     KIBTableHandle& generalInfo, KIBTableHandle& topWords,
                                     KIBTableHandle& assignment) const {
  kibRunDriverWithAllocator<KIBLDAEstimateDriverPop>("KibLDAEstimate", data.get(), params.get(), dictionary.get(),
                                                     topicWord.get(), docTopic.get(), nullptr, generalInfo.get(),
                                                     topWords.get(), assignment.get());
}

// Fills all nine table places of the estimation driver, but its own signature has another order:
// docTopic is third here and fifth in the driver call, dictionary is seventh here and third there.
void CKIB::LDAESTIMATE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& docTopic,
                           KIBTableHandle& assignment, KIBTableHandle& topWords, KIBTableHandle& topicWord,
                           KIBTableHandle& dictionary, KIBTableHandle& statistics, KIBTableHandle& generalInfo) const {
  kibRunDriverWithAllocator<KIBLDAEstimateDriverPop>("KibLDAEstimate", data.get(), params.get(), dictionary.get(),
                                                     topicWord.get(), docTopic.get(), statistics.get(),
                                                     generalInfo.get(), topWords.get(), assignment.get());
}

// Takes topicWord, dictionary and generalInfo as inputs, the tables that estimation writes under
// the same names. The inference driver wants topicWord before dictionary, the reverse of the
// estimation driver.
void CKIB::LDAINFERENCE(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& topicWord,
                        const KIBTableHandle& dictionary, const KIBTableHandle& generalInfo,
                        KIBTableHandle& docTopic) const {
  // The nulls hold the seventh and eighth places, infoOut and assignment, so docTopic is the one
  // output handed over.
  kibRunDriverWithAllocator<KIBLDAInferenceDriverPop>("KibLDAInference", data.get(), params.get(), topicWord.get(),
                                                      dictionary.get(), generalInfo.get(), docTopic.get(), nullptr,
                                                      nullptr, false);
}

// Fills the seventh driver place with infoOut and leaves the eighth, assignment, null.
void CKIB::LDAINFERENCE__OVERLOAD_5_2(const KIBTableHandle& data, const KIBTableHandle& params,
                                      const KIBTableHandle& topicWord, const KIBTableHandle& dictionary,
                                      const KIBTableHandle& generalInfo, KIBTableHandle& docTopic,
                                      KIBTableHandle& infoOut) const {
  kibRunDriverWithAllocator<KIBLDAInferenceDriverPop>("KibLDAInference", data.get(), params.get(), topicWord.get(),
                                                      dictionary.get(), generalInfo.get(), docTopic.get(),
                                                      infoOut.get(), nullptr, false);
}

void CKIB::LDAINFERENCE__OVERLOAD_5_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                      const KIBTableHandle& topicWord, const KIBTableHandle& dictionary,
                                      const KIBTableHandle& generalInfo, KIBTableHandle& docTopic,
                                      KIBTableHandle& infoOut, KIBTableHandle& assignment) const {
  // The closing flag is true in this overload only; it is a separate argument and is not derived
  // from the assignment pointer.
  kibRunDriverWithAllocator<KIBLDAInferenceDriverPop>("KibLDAInference", data.get(), params.get(), topicWord.get(),
                                                      dictionary.get(), generalInfo.get(), docTopic.get(),
                                                      infoOut.get(), assignment.get(), true);
}

// Has two ways to a result: the model kept under a state, or the three model tables. Here params
// comes after the model tables, while the driver call below needs it second.
void CKIB::LDAINFERENCE_ANY(const KIBTableHandle& data, const KIBTableHandle& topicWord,
                            const KIBTableHandle& dictionary, const KIBTableHandle& generalInfo,
                            const KIBTableHandle& params, KIBTableHandle& docTopic, KIBTableHandle& assignment,
                            KIBTableHandle& statistics) const {
  // The kept model is tried first. A true result ends the call, so the table-based driver does not
  // run on the same outputs afterwards. The outputs in this list are ordered docTopic, assignment,
  // statistics.
  if (kibPredictWithKeptModel(this, kLdaStateAlgorithm, {data.get()},
                              {topicWord.get(), dictionary.get(), generalInfo.get()}, params.get(),
                              {docTopic.get(), assignment.get(), statistics.get()}))
    return;
  // Reached only when the kept-model path returned false. Statistics now goes before assignment,
  // the reverse of the list above, so the two calls cannot share one argument order.
  kibRunDriverWithAllocator<KIBLDAInferenceDriverPop>("KibLDAInference", data.get(), params.get(), topicWord.get(),
                                                      dictionary.get(), generalInfo.get(), docTopic.get(),
                                                      statistics.get(), assignment.get(), false);
}
