/*
 * Packs one fetch node into the three words of a texture-fetch instruction, field by field through
 * SetField. The owner entry is recorded first, then the sampler set-up is filled, since later
 * fields draw on it. The rest comes from a copy of the node, its settings record and the result
 * numbers of the node and its source. A failed check is reported and encoding goes on, so a field
 * whose value was refused can keep its earlier bits.
 */
#include "game/guest/objects/fetch_encoding.h"

#include <bit>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_rules.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::objects {

// Selector 0 keeps the component's own place, so component 2 gives 2. Selectors 4 to 7 map onto 0
// to 3, so selector 6 also gives 2. Entry 0 of the table is never read.
uint32_t MapComponentSelect(rex::PPCContext& ctx, uint32_t component, uint32_t selector) {
  static constexpr uint32_t kSelects[8] = {0, 7, 4, 5, 0, 1, 2, 3};
  if (!ModuleCheck(ctx, selector <= 7, "fetch selector is at most 7")) return 0;
  return selector == 0 ? component : kSelects[selector];
}

void EncodeFetchNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t context) {
  ModuleRecordOwner(ctx, node, output, instruction);
  rex::StackRecord<ModuleSamplerSetup> setup(ctx);
  const ModuleNode n = *ctx.memory->View<ModuleNode>(node);
  ModuleFillSamplerSetup(ctx, ctx.memory->View<ModuleContext>(context)->stateTable, n.classWords[0], setup.address(),
                         image::Read(image::kModuleTextAppendEntry), context);
  const ModuleSamplerSetup sampler = *setup.get();
  const uint32_t program = ctx.memory->View<ModuleContext>(context)->program;

  SetField(ctx, instruction, fetch::kOpcode, ModuleKindOpcode(ctx, n.kind));
  // Without a producer the register field is not written; the fields after it still are.
  if (ModuleCheck(ctx, n.producers[1] != 0u, "fetch source has a producer")) {
    SetField(ctx, instruction, fetch::kSourceRegister, uint32_t(ModuleNodeResultNumber(ctx, program, n.producers[1])));
  }
  SetField(ctx, instruction, fetch::kSourceFlag, n.extra[1]);
  SetField(ctx, instruction, fetch::kDestinationRegister, uint32_t(ModuleNodeResultNumber(ctx, program, node)));
  SetField(ctx, instruction, fetch::kDestinationFlag, n.extra[0]);
  SetField(ctx, instruction, fetch::kSamplerFlag, sampler.words[0]);
  SetField(ctx, instruction, fetch::kFetchConstant, n.secondLinked);
  const uint32_t mode = n.classWords[1];
  // Modes 0 and 1 are encoded as given; a higher one takes its bit from the sampler set-up.
  SetField(ctx, instruction, fetch::kCoordinateMode, mode <= 1 ? mode : uint32_t(sampler.words[1]));
  for (uint32_t c = 0; c < 3; ++c) SetField(ctx, instruction, fetch::kSourceSelect[c], n.selectors[1][c]);

  // Kinds 113 to 116 get 7 in all four 3-bit selects. For other kinds, four zero selectors give 0,
  // 1, 2, 3, packed as 0x688.
  uint32_t selects = 0xFFF;
  if (n.kind < 113 || n.kind > 116) {
    selects = 0;
    for (uint32_t c = 0; c < 4; ++c) selects |= MapComponentSelect(ctx, c, n.selectors[0][c]) << (3 * c);
  }
  SetField(ctx, instruction, fetch::kDestinationSelects, selects);

  // Zeroed first, so a node without settings encodes zero settings and offsets after the report.
  ModuleFetchSettings settings{};
  if (ModuleCheck(ctx, n.fetchSettings != 0u, "fetch node has its settings")) {
    settings = *ctx.memory->View<ModuleFetchSettings>(n.fetchSettings);
  }
  for (uint32_t i = 0; i < 11; ++i) SetField(ctx, instruction, fetch::kSetting[i], settings.values[i]);
  SetField(ctx, instruction, fetch::kCleared, 0);
  const float a = std::bit_cast<float>(image::kFetchOffsetA.bits);
  const float b = std::bit_cast<float>(image::kFetchOffsetB.bits);
  // The offsets are values 12 to 14, read as signed 16-bit numbers: 0xFFFF compares as -1.0. An
  // unknown offset is reported and its field is not written.
  for (uint32_t i = 0; i < 3; ++i) {
    const float v = float(int16_t(uint16_t(settings.values[12 + i])));
    if (v == 0.0f) {
      SetField(ctx, instruction, fetch::kOffset[i], 0);
    } else if (v == a) {
      SetField(ctx, instruction, fetch::kOffset[i], 1);
    } else if (v == b) {
      SetField(ctx, instruction, fetch::kOffset[i], 17);
    } else {
      ModuleCheck(ctx, false, "fetch offset is zero or a known offset");
    }
  }
  // Mode 0 writes 0 and 0, mode 2 writes 1 and 0, mode 3 writes 1 and 1; another mode writes
  // neither bit.
  switch (n.predicate) {
    case 0:
    case 2:
    case 3:
      SetField(ctx, instruction, fetch::kPredicated, n.predicate != 0 ? 1 : 0);
      SetField(ctx, instruction, fetch::kCondition, n.predicate == 3 ? 1 : 0);
      break;
    default:
      ModuleCheck(ctx, false, "fetch predicate mode is 0, 2 or 3");
      break;
  }
}

void RegisterFetchFunctions(rex::FunctionTable& table) {
  table.Register(GraphFunctionAddress(image::GraphFunction::kEncodeFetchNode), &rex::Thunk<&EncodeFetchNode>);
}

}  // namespace zt::guest::objects
