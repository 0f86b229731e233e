// The loopback capture on Windows: the process loopback of the audio
// endpoint service, which leaves this program's process tree out, and, when
// the program's own sound may be heard, the default output's whole mix.
#ifdef _WIN32
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <windows.h>
#if __has_include(<audioclientactivationparams.h>)
#include <audioclientactivationparams.h>
#else
// The process loopback's activation records, for SDK headers that predate
// them (mingw-w64's among them); the layout is the system's.
enum AUDIOCLIENT_ACTIVATION_TYPE {
  AUDIOCLIENT_ACTIVATION_TYPE_DEFAULT = 0,
  AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK = 1,
};
enum PROCESS_LOOPBACK_MODE {
  PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE = 0,
  PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE = 1,
};
struct AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS {
  DWORD TargetProcessId;
  PROCESS_LOOPBACK_MODE ProcessLoopbackMode;
};
struct AUDIOCLIENT_ACTIVATION_PARAMS {
  // Tells the system which member of the union below is valid.
  AUDIOCLIENT_ACTIVATION_TYPE ActivationType;
  union {
    AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS ProcessLoopbackParams;
  };
};
#define VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK L"VAD\\Process_Loopback"
#endif

#include <atomic>
#include <string>
#include <vector>

#include "runtime/rex/audio/loopback.h"

namespace rex::audio {
namespace {

constexpr REFERENCE_TIME kBufferDuration = 200000;  // 20 ms in 100 ns units
// The longest that Start blocks on an activation that doesn't complete.
constexpr DWORD kActivationWaitMs = 5000;
// The sub-formats of an extensible format that the capture reads.
constexpr GUID kFloatSubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kPcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Clears the pointer after the release, so a second call on it does nothing. Stop depends on this,
// since it can run after a failed Start and again from the destructor.
template <typename T>
void ReleaseInto(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// The completion handler of the asynchronous activation. It is counted like
// any COM object, so that a completion arriving after the wait has given up
// still finds it.
class ActivateHandler : public IActivateAudioInterfaceCompletionHandler {
 public:
  // A manual-reset event, not signalled at first. Once set it stays set, so a completion that
  // comes before the wait begins is still noticed.
  ActivateHandler() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ActivateHandler() {
    // Reached with a client when nobody took it, as when the completion comes after the wait has
    // timed out.
    if (client_ != nullptr) client_->Release();
    if (event_ != nullptr) CloseHandle(event_);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAgileObject tells COM that the handler may be called from any thread without marshalling,
    // which the asynchronous activation requires.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IActivateAudioInterfaceCompletionHandler) ||
        riid == __uuidof(IAgileObject)) {
      *out = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the members are gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation) override {
    HRESULT activated = E_FAIL;
    IUnknown* unknown = nullptr;
    // There are two results: `hr` tells whether the outcome could be fetched, `activated` whether
    // the activation itself worked. A client exists only if both succeeded.
    HRESULT hr = operation->GetActivateResult(&activated, &unknown);
    if (SUCCEEDED(hr) && SUCCEEDED(activated) && unknown != nullptr) {
      // The query takes a reference of its own for client_, so the one in `unknown` is released
      // below in either case.
      result_ = unknown->QueryInterface(__uuidof(IAudioClient), reinterpret_cast<void**>(&client_));
    } else {
      result_ = FAILED(hr) ? hr : (FAILED(activated) ? activated : E_FAIL);
    }
    ReleaseInto(unknown);
    // Signalled last, so that result_ and client_ are complete when the waiting thread reads them.
    SetEvent(event_);
    return S_OK;
  }

  HANDLE event() const { return event_; }
  HRESULT result() const { return result_; }
  // Hands the reference over to the caller; clearing client_ keeps the destructor from releasing
  // it as well.
  IAudioClient* TakeClient() {
    IAudioClient* c = client_;
    client_ = nullptr;
    return c;
  }

 private:
  HANDLE event_;
  std::atomic<HRESULT> result_{E_FAIL};
  IAudioClient* client_ = nullptr;
  // The first reference belongs to the creator, ActivateProcessLoopback, which releases it at its
  // end.
  std::atomic<ULONG> refs_{1};
};

using ActivateFn = HRESULT(WINAPI*)(LPCWSTR, REFIID, PROPVARIANT*, IActivateAudioInterfaceCompletionHandler*,
                                    IActivateAudioInterfaceAsyncOperation**);

// The fixed format requested for the process loopback. The derived fields have to agree: 2
// channels of 16 bits are 4 bytes a frame, and 48000 frames are 192000 bytes a second.
WAVEFORMATEX LoopbackFormat() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 48000;
  f.nAvgBytesPerSec = 192000;
  f.nBlockAlign = 4;
  f.wBitsPerSample = 16;
  f.cbSize = 0;
  return f;
}

// The format as samples are read: float for the float tag or sub-format,
// integers by their bits; `known` false for anything else.
CaptureFormat FormatOf(const WAVEFORMATEX& f, bool* known) {
  CaptureFormat c{f.nSamplesPerSec, f.nChannels, f.wBitsPerSample, false};
  *known = false;
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    c.is_float = true;
    *known = true;
  } else if (f.wFormatTag == WAVE_FORMAT_PCM) {
    *known = true;
  } else if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22) {
    // The cast reads beyond the basic structure. The check for 22 extra bytes ensures they are
    // there: the extensible structure has 40 bytes, the basic one 18.
    const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
    if (x.SubFormat == kFloatSubFormat) {
      c.is_float = true;
      *known = true;
    } else if (x.SubFormat == kPcmSubFormat) {
      *known = true;
    }
  }
  *known = *known && CanReadFormat(c);
  // A known tag is not enough: 64-bit floats carry the float tag, yet end as unknown because
  // CanReadFormat takes only 32-bit ones.
  return c;
}

// Start acquires COM, a client, an event and the capture service in turn, and calls Stop when a
// step fails, so Stop has to cope with any of them missing. Both belong on the same thread,
// because COM is initialised per thread.
class WasapiLoopback : public LoopbackCapture {
 public:
  ~WasapiLoopback() override { Stop(); }

  int Start(bool include_game, std::string* error) override {
    // Success includes the case where COM was already initialised on this thread, which needs its
    // own CoUninitialize too. If the thread has another apartment model the call fails, and com_
    // stays false so that Stop doesn't undo it.
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    int status = kLoopbackOff;
    // Tried first even when the program's own sound is allowed; the whole mix is only the
    // fallback.
    if (IAudioClient* c = ActivateProcessLoopback()) {
      WAVEFORMATEX f = LoopbackFormat();
      if (SUCCEEDED(c->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0,
                                  &f, nullptr))) {
        client_ = c;
        bool known = false;
        format_ = FormatOf(f, &known);
        status = kLoopbackWithoutGame;
      } else {
        // client_ stays null here, which is what lets the fallback below run.
        c->Release();
      }
    }
    if (client_ == nullptr && include_game && OpenDefaultOutput(error)) status = kLoopbackGameIncluded;
    if (client_ == nullptr) {
      // Fills in only an empty text, so a more exact reason from OpenDefaultOutput is kept.
      if (error != nullptr && error->empty()) *error = "the process loopback is not available";
      Stop();
      return kLoopbackOff;
    }
    // An auto-reset event: each successful wait in Read uses up the signal.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The order matters: a stream opened with the event flag cannot start before it has its event
    // handle.
    if (event_ == nullptr || FAILED(client_->SetEventHandle(event_)) ||
        FAILED(client_->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture_))) ||
        FAILED(client_->Start())) {
      if (error != nullptr) *error = "the capture could not be started";
      Stop();
      return kLoopbackOff;
    }
    // Set only once the stream runs, so Stop doesn't stop one that never started.
    started_ = true;
    return status;
  }

  CaptureFormat format() const override { return format_; }

  bool Read(std::vector<float>& out, uint32_t timeout_ms) override {
    if (capture_ == nullptr) return false;
    // The result isn't needed: after a timeout the loop normally finds no packet, and Read returns
    // true with nothing appended.
    WaitForSingleObject(event_, timeout_ms);
    UINT32 packet = 0;
    // Several packets may be waiting behind one signal, so the queue is read until its next size
    // is 0.
    while (SUCCEEDED(capture_->GetNextPacketSize(&packet)) && packet != 0) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) break;
      // The samples are copied out before ReleaseBuffer, after which `data` is no longer valid.
      // The contents of a packet flagged silent are to be ignored, so zeros are appended for it.
      AppendStereo(data, frames, format_, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr, out);
      capture_->ReleaseBuffer(frames);
    }
    return true;
  }

  void Stop() override {
    // Teardown runs from the stream outwards: stop it, release the capture service and the client,
    // close the event the client was signalling, and leave COM last because the releases need it.
    if (started_ && client_ != nullptr) client_->Stop();
    started_ = false;
    ReleaseInto(capture_);
    ReleaseInto(client_);
    if (mix_ != nullptr) {
      // GetMixFormat allocates the format with COM's task allocator, so it is freed the same way.
      CoTaskMemFree(mix_);
      mix_ = nullptr;
    }
    if (event_ != nullptr) {
      CloseHandle(event_);
      event_ = nullptr;
    }
    if (com_) {
      CoUninitialize();
      com_ = false;
    }
  }

 private:
  // The process loopback of everything but this program's process tree.
  static IAudioClient* ActivateProcessLoopback() {
    HMODULE library = LoadLibraryW(L"Mmdevapi.dll");
    if (library == nullptr) return nullptr;
    // Looked up at run time, so on a system without this function the result is null and Start can
    // go on to its fallback, where a direct import would keep the program from loading.
    auto activate = reinterpret_cast<ActivateFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "ActivateAudioInterfaceAsync")));
    if (activate == nullptr) return nullptr;
    AUDIOCLIENT_ACTIVATION_PARAMS params{};
    params.ActivationType = AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK;
    // Naming this process together with the exclude mode captures everything but this process and
    // its children.
    params.ProcessLoopbackParams.TargetProcessId = GetCurrentProcessId();
    params.ProcessLoopbackParams.ProcessLoopbackMode = PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE;
    PROPVARIANT value{};
    value.vt = VT_BLOB;
    value.blob.cbSize = sizeof(params);
    value.blob.pBlobData = reinterpret_cast<BYTE*>(&params);
    auto* handler = new ActivateHandler();
    IActivateAudioInterfaceAsyncOperation* operation = nullptr;
    IAudioClient* client = nullptr;
    if (handler->event() != nullptr && SUCCEEDED(activate(VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK, __uuidof(IAudioClient),
                                                          &value, handler, &operation))) {
      // The completion arrives on another thread, so this one waits for the handler's event.
      const bool done = WaitForSingleObject(handler->event(), kActivationWaitMs) == WAIT_OBJECT_0;
      ReleaseInto(operation);
      if (done && SUCCEEDED(handler->result())) client = handler->TakeClient();
    }
    // Gives up only the creator's reference. After a timeout the pending activation still holds
    // its own, so the handler lives until the late completion is done.
    handler->Release();
    return client;
  }

  // The default output's whole mix in its own format.
  bool OpenDefaultOutput(std::string* error) {
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    bool ok = false;
    // Each step uses the pointer from the one before, so the chain ends at the first failure.
    // Later pointers are then still null, which ReleaseInto accepts.
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator))) &&
        SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
        SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_))) &&
        SUCCEEDED(client_->GetMixFormat(&mix_))) {
      bool known = false;
      format_ = FormatOf(*mix_, &known);
      if (!known) {
        if (error != nullptr) *error = "the output's sample format cannot be read";
      } else {
        // The stream is opened in the mix format unchanged, so format_ describes exactly the bytes
        // that Read converts.
        ok = SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                           AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                           kBufferDuration, 0, mix_, nullptr));
      }
    }
    ReleaseInto(device);
    ReleaseInto(enumerator);
    // Start checks client_ to see whether anything was opened, so it must be null after a failure.
    // mix_ is left for Stop to free.
    if (!ok) ReleaseInto(client_);
    return ok;
  }

  bool com_ = false;
  bool started_ = false;
  IAudioClient* client_ = nullptr;
  IAudioCaptureClient* capture_ = nullptr;
  WAVEFORMATEX* mix_ = nullptr;
  HANDLE event_ = nullptr;
  CaptureFormat format_{};
};

}  // namespace

namespace internal {
// Making the object touches no device; that waits for Start.
std::unique_ptr<LoopbackCapture> CreateSystemLoopback() { return std::make_unique<WasapiLoopback>(); }
}  // namespace internal

}  // namespace rex::audio
#endif
