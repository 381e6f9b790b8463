// CART training benchmark: 10^6 rows x 20 numeric columns, two classes,
// depth 10, field searches spread over all cores. With --compare it then runs
// scikit-learn's DecisionTreeClassifier on the same rows (dt_sklearn_fit.py)
// in the same run and prints both fit times.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <qtk/random.h>

#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "kibDefines.h"

using namespace ZFN_KIB;

int main(int argc, char** argv)
{
    std::size_t rows = 1000000;
    const int cols = 20;
    bool compare = false;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc) rows = std::strtoul(argv[++i], nullptr, 10);
        if (!std::strcmp(argv[i], "--compare") && i + 1 < argc) {
            compare = true;
            script = argv[++i];
        }
    }
    // data: uniform columns, class from a few of them plus label noise
    qtk::rng_mt rng(7);
    auto u = [&] { return rng.uRand0() / 4294967296.0; };
    std::vector<double> X(rows * cols);
    std::vector<int> y(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        double* x = &X[r * cols];
        for (int j = 0; j < cols; ++j) x[j] = std::floor(u() * 100000.0) / 1000.0;
        const double s = x[0] - 50 + 0.5 * (x[1] - 50) - 0.8 * (x[2] - 50) * (x[3] > 50 ? 1 : -1) + 20 * (u() - 0.5);
        y[r] = s > 0 ? 1 : 0;
    }
    qtk::allocator& a = getGlobalKIBAllocator();
    const unsigned threads = Execution::JobExecutor::getInstance().concurrencyHint(0);
    const auto t0 = std::chrono::steady_clock::now();
    auto c = std::make_unique<KIBDataContainer>("TrainingData", a);
    for (int j = 0; j < cols; ++j) {
        FieldDefinition d;
        d.id = static_cast<std::uint32_t>(j);
        d.name = "X" + std::to_string(j);
        d.opType = FieldTypes::CONTINUOUS;
        d.dataType = FieldTypes::DOUBLE;
        auto* f = static_cast<ContinuousField<double>*>(c->createAppend(d));
        f->values().resize(rows);
        for (std::size_t r = 0; r < rows; ++r) f->values()[r] = X[r * cols + j];
    }
    FieldDefinition d;
    d.id = cols;
    d.name = "Y";
    d.opType = FieldTypes::CATEGORICAL;
    d.dataType = FieldTypes::INTEGER;
    d.target = 1;
    auto* t = static_cast<CategoricalField<int>*>(c->createAppend(d));
    t->values().assign(y.begin(), y.end());
    c->mapCategorical2Integer(static_cast<int>(threads));
    DcFieldsInformation info;
    info.create(*c);
    DT::DC_CR_TREE_ARGS args;
    args.isRegression = false;
    args.algorithm = 3;
    args.splitCriterion = 103;
    args.maxDepth = 10;
    args.minRecordsOfLeaf = 1;
    args.minRecordsOfParent = 2;
    args.numClasses = 2;
    args.numRecords = static_cast<std::int32_t>(rows);
    args.threads = static_cast<std::int32_t>(threads);
    std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(*c, nullptr, args, info));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("CART fit (zfnkib): %zu rows x %d columns, depth 10, %u threads: %.3f s, %d nodes, depth %d\n", rows,
                cols, threads, secs, tree->nodeCount, tree->deepestDepth);
    std::fflush(stdout);
    if (compare) {
        const std::string file = "/tmp/zfn_dt_bench_" + std::to_string(::getpid()) + ".bin";
        if (FILE* fp = std::fopen(file.c_str(), "wb")) {
            std::fwrite(X.data(), sizeof(double), X.size(), fp);
            std::vector<double> yd(y.begin(), y.end());
            std::fwrite(yd.data(), sizeof(double), yd.size(), fp);
            std::fclose(fp);
            const std::string cmd = "/usr/bin/python3 " + script + " " + file + " " + std::to_string(rows) + " " +
                                    std::to_string(cols);
            const int rc = std::system(cmd.c_str());
            std::remove(file.c_str());
            if (rc != 0) return 1;
        }
    }
    return 0;
}
