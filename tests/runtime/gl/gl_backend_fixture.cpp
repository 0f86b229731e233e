/*
 * Builds the console-memory records and command lists that the OpenGL back-end tests feed to the
 * back-end. The record builders allocate a block, fill in its fields and tag the address with a
 * new generation, while the command helpers only append to list_. Nothing reaches the back-end
 * until Submit hands over that list and clears it. Start has to come first, and Target before
 * Frame, because Frame resolves the target and the texture that Target made.
 */
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {

void RegisterTestPrograms() {
  ProgramSource vs;
  vs.key = kPassVertex;
  vs.name = "test pass-through";
  vs.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}};
  vs.interpolators = {{0, 15}, {1, 15}};
  vs.body = "void zt_main() { o_position = POSITION0; o_r0 = COLOR0; o_r1 = TEXCOORD0; }\n";
  Programs().Register(vs);

  ProgramSource colour;
  colour.key = kColourPixel;
  colour.stage = ProgramStage::kPixel;
  colour.name = "test colour";
  colour.interpolators = {{0, 15}};
  colour.body = "void zt_main() { o_colour = v0; }\n";
  Programs().Register(colour);

  // The copy brings the pixel stage along, so only the fields that differ are set.
  ProgramSource textured = colour;
  textured.key = kTexturedPixel;
  textured.name = "test textured";
  textured.interpolators = {{1, 15}};
  textured.samplers = {{0, SamplerDimension::k2D}};
  textured.body = "void zt_main() { o_colour = texture(s0, v1.xy); }\n";
  Programs().Register(textured);

  ProgramSource points;
  points.key = kPointVertex;
  points.name = "test points";
  points.inputs = {{kUsagePosition, 0}, {kUsagePointSize, 0}};
  points.point_size = true;
  points.body = "void zt_main() { o_position = POSITION0; o_point_size = PSIZE0.x; }\n";
  Programs().Register(points);

  ProgramSource coord = colour;
  coord.key = kPointCoordPixel;
  coord.name = "test point coordinate";
  // Emptied because the copy still lists interpolator 0, while this body reads only
  // zt_point_coord.
  coord.interpolators = {};
  coord.body = "void zt_main() { o_colour = vec4(zt_point_coord, 0.0, 1.0); }\n";
  Programs().Register(coord);
}

// May be called again within a test for a back-end with other options. memory_, list_ and the
// generation counter carry over; the back-end, the surface and the present count start anew.
void GlBackendTest::Start(const GlBackendOptions& options) {
  RegisterTestPrograms();
  backend_.reset();
  surface_ = std::make_shared<CaptureSurface>();
  backend_ = CreateGlBackend(surface_, options, &error_);
  ASSERT_TRUE(backend_) << error_;
  // The new surface has recorded no frames, so a count kept from the old one would leave Frame
  // waiting for a present that never comes.
  presents_ = 0;
}

ResourceRef GlBackendTest::Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample) {
  const uint32_t a = memory_.physical().Allocate(sizeof(GfxSurface));
  GfxSurface* s = memory_.View<GfxSurface>(a);
  s->kind = kResourceSurface;
  s->refs = 1;
  s->format = format;
  s->width = width;
  s->height = height;
  s->multisample = multisample;
  return Fresh(a);
}

// A base of 0 allocates the texel memory; another value lays the record over memory the caller
// already has. Texels shorter than the texture leave the rest as it was, and longer ones are cut
// to its size.
ResourceRef GlBackendTest::Texture(uint32_t width, uint32_t height, uint32_t format, uint8_t dimension,
                                   const std::vector<uint8_t>& texels, uint32_t base) {
  const GfxFormat* f = FindGfxFormat(format);
  // A cube is sized as six faces, and the same count goes into the record's depth.
  const uint32_t depth = dimension == kTextureCube ? 6 : 1;
  const uint32_t bytes = uint32_t(TextureBytes(f->bytes_per_texel, width, height, depth, 1, false));
  if (base == 0) base = memory_.physical().Allocate(bytes);
  if (!texels.empty()) memory_.WriteBytes(base, texels.data(), uint32_t(std::min<size_t>(texels.size(), bytes)));
  const uint32_t a = memory_.physical().Allocate(sizeof(GfxTextureHeader));
  GfxTextureHeader* t = memory_.View<GfxTextureHeader>(a);
  t->kind = kResourceTexture;
  t->refs = 1;
  t->format = format;
  t->width = uint16_t(width);
  t->height = uint16_t(height);
  t->depth = uint16_t(depth);
  t->levels = 1;
  t->dimension = dimension;
  t->pitch = width * f->bytes_per_texel;
  t->size = bytes;
  t->fetch.words[0] = dimension;
  t->fetch.words[kFetchBaseWord] = base;
  return Fresh(a);
}

ResourceRef GlBackendTest::Buffer(const std::vector<uint8_t>& bytes, bool owned) {
  const uint32_t data = memory_.physical().Allocate(uint32_t(bytes.size()));
  memory_.WriteBytes(data, bytes.data(), uint32_t(bytes.size()));
  const uint32_t a = memory_.physical().Allocate(sizeof(GfxResource));
  GfxResource* r = memory_.View<GfxResource>(a);
  r->kind = kResourceBuffer;
  r->refs = 1;
  r->data = data;
  r->size = uint32_t(bytes.size());
  r->version = owned ? kBufferOwned : 0;
  return Fresh(a);
}

// Stores each index high byte first: 0x00012345 becomes 00 01 23 45 when wide and 23 45 when not,
// so a narrow index loses its upper 16 bits.
ResourceRef GlBackendTest::IndexBuffer(const std::vector<uint32_t>& indices, bool wide) {
  std::vector<uint8_t> bytes;
  for (uint32_t i : indices) {
    if (wide) bytes.push_back(uint8_t(i >> 24)), bytes.push_back(uint8_t(i >> 16));
    bytes.push_back(uint8_t(i >> 8));
    bytes.push_back(uint8_t(i));
  }
  // Buffer writes a plain buffer record; the kind and format are then changed in place, under the
  // same address and generation.
  ResourceRef ref = Buffer(bytes);
  GfxResource* r = memory_.View<GfxResource>(ref.address);
  r->kind = kResourceIndexBuffer;
  r->format = wide ? 6 : 0;
  return ref;
}

ResourceRef GlBackendTest::Declaration(const std::vector<Element>& elements) {
  const uint32_t a = memory_.physical().Allocate(uint32_t(sizeof(GfxDeclaration) + elements.size() * kElementSize));
  GfxDeclaration* d = memory_.View<GfxDeclaration>(a);
  d->kind = kResourceDeclaration;
  d->refs = 1;
  d->count = uint32_t(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    // The elements follow the header without a gap, kElementSize apart. Within each, the offset is
    // at byte 2, the type at 4, the usage at 9 and the index at 10.
    const uint32_t e = a + sizeof(GfxDeclaration) + uint32_t(i) * kElementSize;
    memory_.Write<uint16_t>(e, 0);
    memory_.Write<uint16_t>(e + 2, elements[i].offset);
    memory_.Write<uint32_t>(e + 4, elements[i].type);
    memory_.Write<uint8_t>(e + 9, elements[i].usage);
    memory_.Write<uint8_t>(e + 10, elements[i].index);
  }
  return Fresh(a);
}

ResourceRef GlBackendTest::Shader(bool vertex, uint64_t key) {
  const uint32_t a = memory_.physical().Allocate(sizeof(GfxShader));
  GfxShader* s = memory_.View<GfxShader>(a);
  s->kind = vertex ? kResourceVertexShader : kResourcePixelShader;
  s->refs = 1;
  // The key is kept in two halves: 0x7E57000000000003 gives 0x7E570000 and 3. The test program
  // keys share the high half, so a test can switch programs by rewriting keyLow alone.
  s->keyHigh = uint32_t(key >> 32);
  s->keyLow = uint32_t(key);
  return Fresh(a);
}

void GlBackendTest::Constants(uint8_t stage, uint16_t first, const std::vector<float>& values) {
  // The command must be added before the floats, since it records the current size of list_.floats
  // as its start. With 12 floats already there, 8 new values give a count of 2 and a start of 12.
  // Values should come in fours, as a remainder is stored but not counted.
  list_.commands.emplace_back(
      ConstantsCommand{stage, first, uint16_t(values.size() / 4), uint32_t(list_.floats.size())});
  list_.floats.insert(list_.floats.end(), values.begin(), values.end());
}

void GlBackendTest::Fetch(uint8_t sampler, ResourceRef texture, uint32_t word0, uint32_t word3) {
  FetchCommand f;
  f.sampler = sampler;
  f.words[0] = word0;
  f.words[3] = word3;
  f.texture = texture;
  list_.commands.emplace_back(f);
}

void GlBackendTest::Resolve(ResourceRef texture, uint32_t flags, std::array<float, 4> clear_colour) {
  ResolveCommand r;
  r.flags = flags;
  r.texture = texture;
  r.clear_colour = clear_colour;
  r.clear_depth = 1;
  list_.commands.emplace_back(r);
}

ResourceRef GlBackendTest::Target(uint32_t width, uint32_t height, uint64_t pixel, uint32_t multisample) {
  target_ = Surface(width, height, kColourFormat, multisample);
  target_width_ = width;
  target_height_ = height;
  present_texture_ = Texture(width, height);
  Bind(BindSlot::kColourTarget, target_);
  // These offsets must agree with the bytes Vertices writes: position at 0, colour at 12, texture
  // coordinate at 16.
  Bind(BindSlot::kDeclaration, Declaration({{kFloat3, 0, kUsagePosition, 0},
                                            {kColourElement, 12, kUsageColour, 0},
                                            {kFloat2, 16, kUsageTexcoord, 0}}));
  Bind(BindSlot::kVertexShader, Shader(true, kPassVertex));
  Bind(BindSlot::kPixelShader, Shader(false, pixel));
  State(kRsViewportEnable, 0);
  State(kRsDepthEnable, 0);
  State(kRsDepthWriteEnable, 0);
  State(kRsBlendControl, 0x00010001);
  return target_;
}

void GlBackendTest::Vertices(const std::vector<Vertex>& vertices) {
  std::vector<uint8_t> bytes;
  for (const Vertex& v : vertices) {
    for (uint8_t b : BigEndian({v.x, v.y, v.z})) bytes.push_back(b);
    // The colour goes out from its top byte, so 0xFF102030 is stored as FF 10 20 30.
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v.argb >> s));
    for (uint8_t b : BigEndian({v.u, v.v})) bytes.push_back(b);
  }
  // The stride is 12 bytes of position, 4 of colour and 8 of texture coordinate. Each call takes a
  // new buffer, so draws already in the list keep their own vertices.
  Bind(BindSlot::kVertexStream, Buffer(bytes), 0, 24);
}

void GlBackendTest::Rect(float x0, float y0, float x1, float y1, uint32_t argb, float z) {
  // The corners run around the edge, as a quad needs, with texture coordinates from 0 to 1 across
  // the rectangle.
  Vertices({{x0, y0, z, argb, 0, 0}, {x1, y0, z, argb, 1, 0}, {x1, y1, z, argb, 1, 1}, {x0, y1, z, argb, 0, 1}});
  Draw(13, 4);
}

void GlBackendTest::Submit(bool end_of_frame) {
  backend_->Submit(list_, memory_, end_of_frame);
  list_.Clear();
  // Raised after the submit, so the first frame is number 0, and a submit that does not end the
  // frame keeps its number.
  if (end_of_frame) ++list_.frame;
}

Image GlBackendTest::Frame() {
  // A test may have bound another colour target since Target, and the resolve is meant to read
  // this one.
  Bind(BindSlot::kColourTarget, target_);
  Resolve(present_texture_);
  list_.commands.emplace_back(PresentCommand{present_texture_});
  Submit(true);
  // Blocks without a time limit until the surface has recorded that many presents. Only presents
  // made through here are counted, so after one added to the list by hand, a later call can return
  // an earlier image.
  return surface_->WaitForPresent(++presents_);
}

}  // namespace rex::graphics::testing
