// The launcher window on Windows: Win32 with Direct3D 11 and the library's
// Win32 and Direct3D 11 back-ends; the shell's file dialog.
#ifdef _WIN32

#include <windows.h>
#include <d3d11.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <backends/imgui_impl_dx11.h>
#include <backends/imgui_impl_win32.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/automation.h"
#include "launcher/ui/draw.h"
#include "launcher/ui/platform.h"
#include "launcher/ui/startup.h"
#include "runtime/rex/ui/message_box.h"

// ImGui's Win32 header leaves this declaration to the program, so that it need not include
// windows.h itself.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

#ifndef QS_TOUCH
// The Windows headers define this and QS_POINTER only when the build targets a new enough Windows;
// the wait in the main loop needs both.
#define QS_TOUCH 0x0800
#endif
#ifndef QS_POINTER
#define QS_POINTER 0x1000
#endif

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

constexpr wchar_t kClassName[] = L"ZTVXLauncher";
// The longest wait without input, so an idle window is still redrawn about four times a second.
constexpr DWORD kIdleWaitMs = 250;
// A script's frames are drawn without waiting; they are held to about 60 a
// second, as the vertical sync may not hold them on every display.
constexpr auto kScriptFrameInterval = std::chrono::milliseconds(16);

// Reached by the window procedure; set right after the App exists.
App* g_app = nullptr;
// The window's Direct3D objects, each holding one reference: made by CreateDevice and given back
// by ReleaseDevice. The render target is also replaced whenever the window changes size.
ID3D11Device* g_device = nullptr;
ID3D11DeviceContext* g_context = nullptr;
IDXGISwapChain* g_swapChain = nullptr;
ID3D11RenderTargetView* g_renderTarget = nullptr;
// The size last reported by WM_SIZE and not yet applied; 0 means that nothing is waiting.
UINT g_resizeWidth = 0, g_resizeHeight = 0;

// Sets the pointer to null as well, so a second call on it does nothing and a partly built set of
// objects can be released.
template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed in, no terminator is counted: the five
  // UTF-8 bytes of "Café" become four wide characters.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

void CreateRenderTarget() {
  ID3D11Texture2D* backBuffer = nullptr;
  if (SUCCEEDED(g_swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer)))) {
    g_device->CreateRenderTargetView(backBuffer, nullptr, &g_renderTarget);
    // The view keeps its own reference to the buffer. One left over here would make a later
    // ResizeBuffers fail.
    backBuffer->Release();
  }
}

void ReleaseDevice() {
  Release(g_renderTarget);
  Release(g_swapChain);
  Release(g_context);
  Release(g_device);
}

bool CreateDevice(HWND window) {
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferCount = 2;
  // Zero width and height make the swap chain take the size of the window's client area.
  desc.BufferDesc.Width = 0;
  desc.BufferDesc.Height = 0;
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.BufferDesc.RefreshRate.Numerator = 60;
  desc.BufferDesc.RefreshRate.Denominator = 1;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.OutputWindow = window;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.Windowed = TRUE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  const D3D_FEATURE_LEVEL levels[2] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  D3D_FEATURE_LEVEL obtained{};
  auto create = [&](D3D_DRIVER_TYPE type) {
    return D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &desc, &g_swapChain,
                                         &g_device, &obtained, &g_context);
  };
  HRESULT result = create(D3D_DRIVER_TYPE_HARDWARE);
  // WARP, the software renderer, is tried only when the hardware driver type is unsupported; other
  // errors end the attempt.
  if (result == DXGI_ERROR_UNSUPPORTED) result = create(D3D_DRIVER_TYPE_WARP);
  if (FAILED(result)) {
    ReleaseDevice();
    return false;
  }
  CreateRenderTarget();
  return true;
}

// Back buffer 0 as the frame left it, read through a staging texture and
// written by the shared screenshot writer.
bool SaveScreenshot(const fs::path& file) {
  ID3D11Texture2D* backBuffer = nullptr;
  ID3D11Texture2D* staging = nullptr;
  D3D11_TEXTURE2D_DESC desc{};
  D3D11_MAPPED_SUBRESOURCE mapped{};
  bool readable = false;
  if (SUCCEEDED(g_swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer)))) {
    backBuffer->GetDesc(&desc);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    // A staging texture is the kind the CPU can read, and it allows no bind flags. Size and format
    // stay those of the back buffer, as CopyResource requires.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM && SUCCEEDED(g_device->CreateTexture2D(&desc, nullptr, &staging))) {
      g_context->CopyResource(staging, backBuffer);
      readable = SUCCEEDED(g_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped));
    }
  }
  // RowPitch goes along because rows may be padded: 980 pixels take 3920 bytes, but the driver may
  // place rows further apart. When reading back failed, the writer is still called, with an empty
  // picture, and its result is returned.
  const bool saved = readable ? WriteScreenshot(file, static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                                                static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch, false)
                              : WriteScreenshot(file, 0, 0, nullptr, 0, false);
  // The pixels are valid only while mapped, so this has to wait until the writer is done.
  if (readable) g_context->Unmap(staging, 0);
  Release(staging);
  Release(backBuffer);
  return saved;
}

std::vector<fs::path> DroppedPaths(HDROP drop) {
  std::vector<fs::path> paths;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    // The reported length leaves out the terminator, yet the call writes one: hence one character
    // more here and the resize afterwards.
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(length);
    paths.emplace_back(path);
  }
  // Frees the drop handle, so the caller must not use it again.
  DragFinish(drop);
  return paths;
}

LRESULT WINAPI WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // ImGui sees each message first; a nonzero result means it is dealt with and goes no further.
  if (ImGui_ImplWin32_WndProcHandler(window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_SIZE:
      // Only noted here, and applied between frames by the main loop: the message can arrive
      // before the swap chain exists, and of several sizes only the last matters. An lParam of
      // 0x02F803D4 means 980 wide and 760 high. A minimised window keeps its old buffers.
      if (wParam != SIZE_MINIMIZED) {
        g_resizeWidth = LOWORD(lParam);
        g_resizeHeight = HIWORD(lParam);
      }
      return 0;
    case WM_GETMINMAXINFO: {
      // Uses the scale of the monitor the window is on now, so the limit follows when it moves to
      // another one.
      const WindowPlacement minimum = MinimumWindowSize(ImGui_ImplWin32_GetDpiScaleForHwnd(window));
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = minimum.width;
      info->ptMinTrackSize.y = minimum.height;
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;  // Alt alone opens no window menu
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_DROPFILES:
      if (g_app) g_app->DropFiles(DroppedPaths(reinterpret_cast<HDROP>(wParam)));  // ignored while a task runs
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Needs COM set up on this thread by PrepareProcess. Blocks until the dialog closes; cancelling
// and failing both give an empty list.
std::vector<fs::path> ShowShellFileDialog(HWND owner, const FileDialogRequest& request) {
  std::vector<fs::path> paths;
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return paths;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Limits the choice to items in the file system, as the results are read back as file paths.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
  if (request.several) options |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(options);
  dialog->SetTitle(Wide(request.title).c_str());
  std::vector<std::wstring> texts;
  texts.reserve(request.types.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const FileType& type : request.types) {
    texts.push_back(Wide(type.name));
    texts.push_back(Wide(type.pattern));
  }
  // texts holds name and pattern in turn, so type 1 uses entries 2 and 3. The specs point into
  // those strings; they are therefore collected in a second loop, once texts has stopped growing,
  // and texts must outlive Show.
  for (size_t i = 0; i < request.types.size(); ++i) specs.push_back({texts[2 * i].c_str(), texts[2 * i + 1].c_str()});
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // File types are counted from 1, so this selects the first.
    dialog->SetFileTypeIndex(1);
  }
  if (SUCCEEDED(dialog->Show(owner))) {
    IShellItemArray* items = nullptr;
    if (SUCCEEDED(dialog->GetResults(&items))) {
      DWORD count = 0;
      items->GetCount(&count);
      for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(items->GetItemAt(i, &item))) continue;
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
          paths.emplace_back(path);
          // The shell allocates the path string and leaves freeing it to the caller.
          CoTaskMemFree(path);
        }
        item->Release();
      }
      items->Release();
    }
  }
  dialog->Release();
  return paths;
}

// Connects the shared launcher code and the script runner to the one native window. It owns none
// of the three things it refers to; automation is null when no script runs.
class Win32Window final : public LauncherWindow, public AutomationHost {
 public:
  Win32Window(App& app, HWND window, Automation* automation) : app_(app), window_(window), automation_(automation) {}
  // An empty message, posted to end the main loop's idle wait early. Posting does not wait for the
  // window's thread.
  void Wake() override { PostMessageW(window_, WM_NULL, 0, 0); }
  // Posted, not sent, so the caller finishes its work before the window is destroyed.
  void Close() override { PostMessageW(window_, WM_CLOSE, 0, 0); }
  // On both paths done is called before this returns: with the script's answer when it has one
  // ready, otherwise with what the shell dialog gives.
  void OpenFileDialog(const FileDialogRequest& request, FileDialogDone done) override {
    if (automation_) {
      if (std::optional<std::vector<fs::path>> answer = automation_->TakeDialogAnswer()) {
        done(std::move(*answer));
        return;
      }
    }
    done(ShowShellFileDialog(window_, request));
  }
  void OpenFolder(const fs::path& folder) override {
    ShellExecuteW(window_, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  // A scripted drop takes the path of files dropped on the window.
  void Drop(const std::vector<fs::path>& paths) override { app_.DropFiles(paths); }
  void Quit() override { Close(); }
  int KeyIndexCtrlA() const override { return ImGui::GetIO().KeyMap[ImGuiKey_A]; }
  int KeyIndexEnter() const override { return ImGui::GetIO().KeyMap[ImGuiKey_Enter]; }

 private:
  App& app_;
  HWND window_;
  Automation* automation_;
};

// A failure that ends the launcher: a message box for the player; a script
// has no one to answer it, so it says it on standard error instead.
void ShowFailure(const Automation* automation, const std::string& text) {
  if (automation) {
    std::fprintf(stderr, "%s: %s\n", kWindowTitle, text.c_str());
    std::fflush(stderr);
    return;
  }
  rex::ui::ShowMessageBox({.caption = kWindowTitle, .text = text, .icon = rex::ui::MessageBoxIcon::kError});
}

}  // namespace

// To be called before a window is created, as DPI awareness has to be settled by then. The shell
// dialog needs the single-threaded apartment. ReleaseProcess undoes the COM part and belongs on
// the same thread.
void PrepareProcess() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ImGui_ImplWin32_EnableDpiAwareness();
}

void ReleaseProcess() { CoUninitialize(); }

// Builds up in order of dependence: script, window, device, ImGui, back-ends. It then loops over
// messages, a pending resize, drawing and presenting until WM_QUIT, and takes things down again. A
// script that cannot be loaded ends it before any window appears.
int RunLauncherWindow(App& app, void* instanceHandle) {
  std::string scriptError;
  std::unique_ptr<Automation> automation = Automation::FromEnvironment(&scriptError);
  if (!scriptError.empty()) {
    std::fprintf(stderr, "%s\n", scriptError.c_str());
    return kScriptFailedExitCode;
  }
  HINSTANCE instance = static_cast<HINSTANCE>(instanceHandle);
  g_app = &app;
  const float scale = ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_CLASSDC;
  windowClass.lpfnWndProc = WndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"IDI_ICON1");
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);

  RECT work{};
  // The work area leaves out the taskbar, so the window is centred in the space that is really
  // free.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const WindowPlacement place = CentredPlacement(work.left, work.top, work.right, work.bottom, scale);
  // WS_EX_ACCEPTFILES is what makes Windows send WM_DROPFILES.
  HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, Wide(kWindowTitle).c_str(), WS_OVERLAPPEDWINDOW,
                                place.x, place.y, place.width, place.height, nullptr, nullptr, instance, nullptr);
  Win32Window host(app, window, automation.get());
  // host lives on this function's stack, so both ways out from here on set mainWindow back to
  // null.
  app.mainWindow = &host;
  const BOOL dark = TRUE;
  DwmSetWindowAttribute(window, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof(dark));

  if (!window || !CreateDevice(window)) {
    app.mainWindow = nullptr;
    if (window) DestroyWindow(window);
    UnregisterClassW(kClassName, instance);
    ShowFailure(automation.get(), "Could not start Direct3D 11.");
    g_app = nullptr;
    return 1;
  }
  ShowWindow(window, SW_SHOWDEFAULT);
  UpdateWindow(window);

  wchar_t windowsFolder[260] = {};
  GetWindowsDirectoryW(windowsFolder, 260);
  const fs::path fonts = fs::path(windowsFolder) / L"Fonts";
  // Comes before the two Init calls below, which store their state in the current ImGui context.
  SetUpInterfaceLibrary(app, scale, fonts / L"segoeui.ttf", fonts / L"segoeuib.ttf");
  ImGui_ImplWin32_Init(window);
  ImGui_ImplDX11_Init(g_device, g_context);
  if (automation) SetUiProbe(&automation->probe());

  auto lastFrame = std::chrono::steady_clock::now();
  bool done = false;
  while (!done) {
    // Turns false once the script has failed; the loop then waits for input like an ordinary
    // session.
    const bool scripted = automation && !automation->Failed();
    if (!app.Working() && !scripted) {
      // Waits on no handles, just for input or the timeout. While a task runs or a script plays
      // the wait is skipped, so that progress and script steps are drawn without delay.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT | QS_POINTER | QS_TOUCH);
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      // PeekMessage hands over WM_QUIT like any other message, unlike GetMessage, so it has to be
      // looked for here.
      if (message.message == WM_QUIT) done = true;
    }
    if (done) break;
    if (g_resizeWidth != 0 && g_resizeHeight != 0) {
      // ResizeBuffers fails while something still refers to a back buffer, so the view goes first
      // and is made anew afterwards. The count 0 and the unknown format keep what the swap chain
      // has.
      Release(g_renderTarget);
      g_swapChain->ResizeBuffers(0, g_resizeWidth, g_resizeHeight, DXGI_FORMAT_UNKNOWN, 0);
      g_resizeWidth = g_resizeHeight = 0;
      CreateRenderTarget();
    }

    app.TakeResults();

    ImGui_ImplDX11_NewFrame();
    ImGui_ImplWin32_NewFrame();
    // The script's turn lies between the back-end, which fills in the real input, and NewFrame,
    // which reads it; input set at another point could be overwritten or come a frame late.
    if (automation) automation->BeforeNewFrame(app, host);
    ImGui::NewFrame();
    ImGui::PushFont(app.regularFont);
    DrawFrame(app);
    ImGui::PopFont();
    ImGui::Render();

    g_context->OMSetRenderTargets(1, &g_renderTarget, nullptr);
    g_context->ClearRenderTargetView(g_renderTarget, kClearColour.data());
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    if (automation) {
      // Has to precede Present: with the discard swap effect the back buffer's contents are
      // undefined afterwards.
      if (std::optional<fs::path> shot = automation->TakeScreenshotRequest()) SaveScreenshot(*shot);
    }
    g_swapChain->Present(1, 0);

    if (scripted) {
      // Measured from the end of the previous frame: if this one took 5 ms, about 11 ms of sleep
      // are left. A frame longer than 16 ms goes on at once.
      const auto next = lastFrame + kScriptFrameInterval;
      if (std::chrono::steady_clock::now() < next) std::this_thread::sleep_until(next);
    }
    lastFrame = std::chrono::steady_clock::now();
  }

  app.progress.cancel.exchange(true);
  // The worker is asked to stop and waited for before the window object it could still reach goes
  // away. A std::thread destroyed while joinable would end the program.
  if (app.worker.joinable()) app.worker.join();
  // The back-ends go before the context they are registered in and before the device they draw
  // with.
  ImGui_ImplDX11_Shutdown();
  ImGui_ImplWin32_Shutdown();
  ImGui::DestroyContext();
  ReleaseDevice();
  app.mainWindow = nullptr;
  // The probe belongs to automation, which is destroyed when this function returns.
  SetUiProbe(nullptr);
  DestroyWindow(window);
  UnregisterClassW(kClassName, instance);
  g_app = nullptr;
  return automation && automation->Failed() ? kScriptFailedExitCode : 0;
}

}  // namespace zt::launcher

#endif  // _WIN32
