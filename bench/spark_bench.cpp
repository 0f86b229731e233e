// One frame of the spark engine: the vertex shares of the four spark jobs
// spread over 1, 2 or 4 threads, then the particle update (the emission
// passes and the block pass's give-backs on the calling thread, the block
// pass's four shares on the same threads), for 10,000 and 70,000 live
// sparks; beside it a plain single-thread loop that steps the same records
// and writes four byte-swapped vertices each, as the yardstick.
#include <benchmark/benchmark.h>

#include <barrier>
#include <ctime>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/spark_pool_fill.h"
#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/fireworks/particle_worker.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

using namespace zt::guest;
using namespace zt::guest::fireworks;

// A console holding a pool of `sparks` live sparks in full blocks; every
// other block spins, every emitter has two colour keys.
struct SparkConsole {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::PPCContext ctx;
  uint32_t pool = 0;

  explicit SparkConsole(int32_t sparks) {
    memory.Commit(rex::layout::kImageBase, 0x320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    zt::console::RegisterConsoleFunctions(functions);
    core::RegisterGuestFunctions(functions);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
    pool = ParticleSystemInit(ctx, zt::console::OperatorNew(ctx, sizeof(ParticleSystem)));
    memory.View<core::Game>(image::Read(image::kGame))->particleSystem = pool;
    ParticleSystem* p = memory.View<ParticleSystem>(pool);
    for (int i = 0; i < 4; ++i) p->frameView.m[i][i] = 1.0f;
    zt::bench::FillSparkPool(ctx, pool, sparks);
  }

  void Tick() {
    ParticleSystem* p = memory.View<ParticleSystem>(pool);
    p->clock = float(p->clock) + 1.0f / 60.0f;
  }
  void Update() {
    Tick();
    ParticleSystemUpdate(ctx, pool);
  }
};

// The calling thread's CPU time in microseconds (0 where the system has
// no per-thread clock).
double ThreadCpuUs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
#else
  return 0.0;
#endif
}

// The four spark jobs spread over `threads` host threads that wait at a
// barrier between rounds: a round runs each job's vertices, or its share of
// the block pass when one is given. Each thread's CPU time in a round is
// kept: the busiest one's, added up with the caller's own work between the
// rounds, is the frame's critical path, what its wall time would be with
// every thread on an idle core of its own (the wake-ups left out), which a
// loaded machine does not blur as it does the wall time.
class SliceThreads {
 public:
  SliceThreads(SparkConsole& console, int threads)
      : console_(console), start_(threads + 1), done_(threads + 1), round_us_(threads) {
    for (int t = 0; t < threads; ++t) {
      std::vector<uint32_t> mine;
      for (int job = t; job < int(kSparkJobs); job += threads) mine.push_back(uint32_t(job));
      threads_.emplace_back([this, mine, t] {
        rex::PPCContext ctx;
        ctx.memory = &console_.memory;
        ctx.functions = &console_.functions;
        for (;;) {
          start_.arrive_and_wait();
          if (stop_) return;
          const double begin = ThreadCpuUs();
          for (uint32_t job : mine) {
            if (pass_ != nullptr) {
              pass_->StepShare(console_.memory, job);
            } else {
              SparkJobVertices(ctx, console_.pool, job);
            }
          }
          round_us_[t] = ThreadCpuUs() - begin;
          done_.arrive_and_wait();
        }
      });
    }
  }
  ~SliceThreads() {
    stop_ = true;
    start_.arrive_and_wait();
    for (std::thread& t : threads_) t.join();
  }
  void RunFrame(SparkBlockPass* pass = nullptr) {
    pass_ = pass;
    start_.arrive_and_wait();
    done_.arrive_and_wait();
    double busiest = 0.0;
    for (double us : round_us_) busiest = us > busiest ? us : busiest;
    critical_us_ += busiest;
  }
  // The particle update with the block pass's shares on the threads.
  void RunUpdate(SparkBlockPass& pass) {
    double begin = ThreadCpuUs();
    console_.Tick();
    pass.Prepare(console_.ctx, console_.pool, BeginParticleUpdate(console_.ctx, console_.pool));
    critical_us_ += ThreadCpuUs() - begin;
    RunFrame(&pass);
    begin = ThreadCpuUs();
    pass.Finish(console_.ctx, console_.pool);
    critical_us_ += ThreadCpuUs() - begin;
  }
  // The whole update on the calling thread.
  void RunUpdateHere() {
    const double begin = ThreadCpuUs();
    console_.Update();
    critical_us_ += ThreadCpuUs() - begin;
  }
  void Report(benchmark::State& state) const {
    state.counters["critical_us"] = benchmark::Counter(critical_us_ / double(state.iterations()));
  }

 private:
  SparkConsole& console_;
  SparkBlockPass* pass_ = nullptr;
  std::barrier<> start_;
  std::barrier<> done_;
  std::atomic<bool> stop_{false};
  std::vector<double> round_us_;
  double critical_us_ = 0.0;
  std::vector<std::thread> threads_;
};

void BM_SparkFrame(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  SliceThreads slices(console, int(state.range(1)));
  SparkBlockPass pass;
  for (auto _ : state) {
    slices.RunFrame();
    slices.RunUpdate(pass);
  }
  slices.Report(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkFrame)
    ->ArgsProduct({{10000, 70000}, {1, 2, 4}})
    ->ArgNames({"sparks", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The frame as it was before the block pass was shared: the vertices on
// the threads, then the whole update on the calling thread.
void BM_SparkFrameUpdateOnCaller(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  SliceThreads slices(console, int(state.range(1)));
  for (auto _ : state) {
    slices.RunFrame();
    slices.RunUpdateHere();
  }
  slices.Report(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkFrameUpdateOnCaller)
    ->ArgsProduct({{70000}, {1, 2, 4}})
    ->ArgNames({"sparks", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The frame on the calling thread alone: the four job shares, then the
// update, with no hand-over of the records between cores.
void BM_SparkFrameOneThread(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  for (auto _ : state) {
    for (uint32_t job = 0; job < kSparkJobs; ++job) SparkJobVertices(console.ctx, console.pool, job);
    console.Update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkFrameOneThread)->Arg(70000)->ArgName("sparks")->Unit(benchmark::kMicrosecond);

// The four job shares alone on the calling thread: the slices' CPU time per
// frame, which a loaded machine does not blur as it does the threads' wall time.
void BM_SparkSlicesOneThread(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  for (auto _ : state) {
    for (uint32_t job = 0; job < kSparkJobs; ++job) SparkJobVertices(console.ctx, console.pool, job);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkSlicesOneThread)->Arg(70000)->ArgName("sparks")->Unit(benchmark::kMicrosecond);

void BM_SparkSlicesOnly(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  SliceThreads slices(console, int(state.range(1)));
  for (auto _ : state) slices.RunFrame();
  slices.Report(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkSlicesOnly)
    ->ArgsProduct({{70000}, {1, 2, 4}})
    ->ArgNames({"sparks", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SparkUpdateOnly(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  for (auto _ : state) console.Update();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkUpdateOnly)->Arg(10000)->Arg(70000)->ArgName("sparks")->Unit(benchmark::kMicrosecond);

// The particle update alone with the block pass's shares on 1, 2 or 4 threads.
void BM_SparkUpdateShared(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  SliceThreads slices(console, int(state.range(1)));
  SparkBlockPass pass;
  for (auto _ : state) slices.RunUpdate(pass);
  slices.Report(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparkUpdateShared)
    ->ArgsProduct({{10000, 70000}, {1, 2, 4}})
    ->ArgNames({"sparks", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The yardstick: the same records stepped and turned into four vertices
// (position, colour, u, v, param) by one plain loop.
void BM_PlainSparkLoop(benchmark::State& state) {
  SparkConsole console(int32_t(state.range(0)));
  const rex::Memory& m = console.memory;
  const ParticleSystem* p = m.View<ParticleSystem>(console.pool);
  uint8_t* out = m.Translate(p->vertexData[0], kVertexBufferBytes);
  const float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    uint32_t g = 0;
    for (int32_t k = 0; k < p->usedBlocks; ++k) {
      SparkBlock* b = m.View<SparkBlock>(p->blockTable[k]);
      for (int32_t i = 0; i < b->count; ++i, ++g) {
        Spark& s = b->sparks[i];
        float v[3], x[3];
        for (int l = 0; l < 3; ++l) {
          v[l] = (float(s.velocity[l]) + dt * float(s.acceleration[l])) * 0.99f;
          x[l] = float(s.position[l]) + dt * v[l];
          s.velocity[l] = v[l];
          s.position[l] = x[l];
        }
        s.life = float(s.life) - dt * float(s.lifeRate);
        uint8_t* q = out + g * kSparkVertexBytes;
        for (int c = 0; c < 4; ++c, q += kVertexBytes) {
          rex::store_be<float>(q, x[0] + float(c & 1));
          rex::store_be<float>(q + 4, x[1] + float(c >> 1));
          rex::store_be<float>(q + 8, x[2]);
          rex::store_be<uint32_t>(q + 12, s.colour);
          rex::store_be<float>(q + 16, float(c & 1));
          rex::store_be<float>(q + 20, float(c >> 1));
          rex::store_be<float>(q + 24, s.life);
        }
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainSparkLoop)->Arg(10000)->Arg(70000)->ArgName("sparks")->Unit(benchmark::kMicrosecond);

}  // namespace
