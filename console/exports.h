/*
 * Keeps the pairing of platform function names and guest addresses as macro lists, so that one row
 * serves several uses. A list takes a macro X and applies it to its rows: exports.cpp passes one
 * that registers the function, and the namespace below passes one that makes a constant. The lists
 * are split by how a call is reached: through a thunk, through an entry that reads its own
 * arguments, or through host code. Rows need not be in address order. Comments inside a list must
 * be block comments, because the backslashes join the lines first and a line comment would swallow
 * the following rows.
 */
#pragma once
// The console addresses of the platform functions in the guest function
// table. Two are the addresses the game image gives them (the achievement
// write and the music-player output request, both replaced by host
// overrides); every other one is chosen here, in a range of its own above
// the image (0x83000000..), and nowhere else. Code that calls or overrides a
// platform function by address takes it from this list.
#include <cstdint>

namespace rex {
// A forward declaration is enough here, since the class is named only as a reference parameter.
// Code that calls a method of the table has to include runtime/rex/ppc/function_table.h itself, as
// exports.cpp does.
class FunctionTable;
}

// X(name, console address): functions with fixed arguments, reached through
// rex::Thunk. The function of each name is declared in the console/ headers.
#define ZT_CONSOLE_EXPORTS(X)                      \
  /* threads, events, critical sections */         \
  X(SysCreateThread, 0x83000000)                   \
  X(SysSetThreadProcessor, 0x83000004)             \
  X(SysSetThreadPriority, 0x83000008)              \
  X(SysResumeThread, 0x8300000C)                   \
  X(SysGetExitCodeThread, 0x83000010)              \
  X(SysCloseHandle, 0x83000014)                    \
  X(SysGetCurrentThreadId, 0x83000018)             \
  X(SysCreateEvent, 0x8300001C)                    \
  X(SysSetEvent, 0x83000020)                       \
  X(SysWaitForSingleObject, 0x83000024)            \
  X(RtlInitializeCriticalSection, 0x83000028)      \
  X(RtlEnterCriticalSection, 0x8300002C)           \
  X(RtlLeaveCriticalSection, 0x83000030)           \
  /* time, display, system */                      \
  X(SysQueryPerformanceFrequency, 0x83000100)      \
  X(SysGetTickCount, 0x83000104)                   \
  X(XGetVideoMode, 0x83000108)                     \
  X(LiveStartNetworking, 0x8300010C)               \
  X(SysEnableScreenSaver, 0x83000110)              \
  X(SysShowDirtyDiscErrorUI, 0x83000114)           \
  X(SysGetModuleHandle, 0x83000118)                \
  X(SysGetModuleSection, 0x8300011C)               \
  X(SysGetOverlappedExtendedError, 0x83000120)     \
  X(SysGetOverlappedResult, 0x83000124)            \
  X(SysCancelOverlapped, 0x83000128)               \
  X(SysGetConsoleLocale, 0x8300012C)               \
  X(SysReadKernelDataField, 0x83000130)            \
  X(SysSetMusicPlayerOutput, 0x8215EFA0)           \
  /* files */                                      \
  X(SysCreateFile, 0x83000200)                     \
  X(SysReadFile, 0x83000204)                       \
  X(SysWriteFile, 0x83000208)                      \
  X(SysGetFileSize, 0x8300020C)                    \
  X(SysSetFilePointer, 0x83000210)                 \
  X(SysGetLastErrorThunk, 0x83000214)              \
  /* content packages and enumeration */           \
  X(SysContentCreateEnumerator, 0x83000300)        \
  X(SysEnumerate, 0x83000304)                      \
  X(XamEnumerate, 0x83000308)                      \
  X(SysContentGetDeviceData, 0x8300030C)           \
  X(SysContentCreate, 0x83000310)                  \
  X(SysContentClose, 0x83000314)                   \
  /* profile settings and online requests */       \
  X(LiveReadProfileSettings, 0x83000400)           \
  X(LiveWriteProfileSettings, 0x83000404)          \
  X(LiveSessionWriteStats, 0x83000408)             \
  X(SysWriteAchievements, 0x820E7478)              \
  /* controllers (the pad read at the image's address) */ \
  X(SysInputGetState, 0x820E6E50)                  \
  X(SysInputSetState, 0x83000900)                  \
  X(SysUserSetContextValue, 0x83000418)            \
  /* graphics and textures */                      \
  X(GfxSetRenderTarget, 0x83000500)                \
  X(GfxSetDepthStencilSurface, 0x83000504)         \
  X(GfxResolve, 0x83000508)                        \
  X(GfxPresentSimple, 0x8300050C)                  \
  X(GfxPresent, 0x83000510)                        \
  X(GfxClear, 0x83000514)                          \
  X(GfxPrepareTitleLaunch, 0x83000518)             \
  X(GfxCreateBuffer, 0x8300051C)                   \
  X(GfxLockBufferRange, 0x83000520)                \
  X(GfxUnlockResource, 0x83000524)                 \
  X(GfxResourceRelease, 0x83000528)                \
  /* spark buffers and the spark pass */           \
  X(XgrInitResourceHeader, 0x83000584)             \
  X(XgrOffsetResourceBase, 0x83000588)             \
  X(GfxSetShaderConstantsF, 0x8300058C)            \
  X(GfxSetTexture, 0x83000590)                     \
  X(GfxSetStreamSource, 0x83000594)                \
  X(GfxDrawVerticesB, 0x83000598)                  \
  X(TexLoadFromFile, 0x83000600)                   \
  X(TexLoadFromFileEx, 0x83000604)                 \
  X(TexLoadFromFileB, 0x83000608)                  \
  /* audio and physical memory */                  \
  X(SysPhysicalAlloc, 0x83000800)                  \
  X(SysPhysicalFree, 0x83000804)                   \
  X(AudEngineLock, 0x83000810)                     \
  X(AudListUpdateLocked, 0x83000814)               \
  X(AudMasterCallLocked, 0x83000818)               \
  X(AudMasterCallLockedB, 0x8300081C)              \
  X(AudCreateVoiceLocked, 0x83000820)              \
  X(AudCreateEngineObjectLocked, 0x83000824)       \
  X(AudVoiceSubmitBufferLocked, 0x83000828)        \
  X(AudVoiceMethod7LockedB, 0x8300082C)            \
  X(AudVoiceStartLocked, 0x83000830)               \
  X(AudVoiceMethod15Locked, 0x83000834)            \
  X(AudVoiceStopLocked, 0x83000838)                \
  X(AudObjectReleaseLocked, 0x8300083C)            \
  X(AudVoiceGetStateLocked, 0x83000840)            \
  X(AudVoiceQueryLocked, 0x83000844)               \
  X(AudVoiceSetVolumeLocked, 0x83000848)           \
  X(AudVoiceSetFrequencyRatioLocked, 0x8300084C)   \
  X(AudVoiceMethod6Locked, 0x83000850)             \
  X(AudVoiceMethod8Locked, 0x83000854)             \
  X(AudVoiceMethod7Locked, 0x83000858)             \
  X(AudGetVoiceDetails, 0x8300085C)                \
  X(AudRenderFrameCallback, 0x83000860)            \
  X(AudAllocatorAllocate, 0x83000864)              \
  X(AudAllocatorNothing, 0x83000868)               \
  /* C runtime */                                  \
  X(OperatorNew, 0x83000700)                       \
  X(OperatorDelete, 0x83000704)                    \
  X(OperatorNewArray, 0x83000708)                  \
  X(OperatorDeleteArray, 0x8300070C)               \
  X(CrtMemcpy, 0x83000710)                         \
  X(CrtMemset, 0x83000714)                         \
  X(CrtAtoi, 0x83000718)                           \
  X(CrtAtof, 0x8300071C)                           \
  X(CrtRand, 0x83000720)                           \
  X(CrtSrand, 0x83000724)                          \
  X(CrtStrncmp, 0x83000728)                        \
  X(CrtWcscmp, 0x8300072C)                         \
  X(CrtAtexit, 0x83000730)                         \
  X(CrtCompareNoCase, 0x83000734)                  \
  X(CrtStrcpyS, 0x83000738)                        \
  X(CrtStrncpyS, 0x8300073C)                       \
  X(CrtStrchr, 0x8300074C)                         \
  X(CrtQsort, 0x830007A0)                          \
  X(CrtCompareNoCaseN, 0x830007A4)                 \
  X(CrtWideCharClass, 0x830007A8)                  \
  X(CrtToupper, 0x830007AC)                        \
  X(CrtFloor, 0x830007B0)                          \
  X(CrtSqrt, 0x830007B4)                           \
  X(CrtPow, 0x83000760)                            \
  X(CrtWcscpy, 0x83000750)                         \
  X(CrtWcslen, 0x83000754)                         \
  X(CrtStrlen, 0x83000758)                         \
  X(CrtStrncpy, 0x8300075C)                        \
  X(CrtTextToLongB, 0x83000764)                    \
  X(SysGlobalMemoryStatus, 0x83000160)             \
  /* the graphics library's state model */         \
  X(GfxCreateDevice, 0x83000A00)                   \
  X(GfxSetShaderGprAllocation, 0x83000A04)         \
  X(GfxSurfaceTileSize, 0x83000A08)                \
  X(GfxGetRenderTarget, 0x83000A0C)                \
  X(GfxGetDepthStencilSurface, 0x83000A10)         \
  X(GfxSetBlendControl, 0x83000A14)                \
  X(GfxSetAlphaBlendEnable, 0x83000A18)            \
  X(GfxSetSrcBlend, 0x83000A1C)                    \
  X(GfxSetDestBlend, 0x83000A20)                   \
  X(GfxSetBlendOp, 0x83000A24)                     \
  X(GfxSetAlphaTestEnable, 0x83000A28)             \
  X(GfxSetAlphaFunc, 0x83000A2C)                   \
  X(GfxSetRenderStateF, 0x83000A30)                \
  X(GfxSetDepthEnable, 0x83000A34)                 \
  X(GfxSetDepthWriteEnable, 0x83000A38)            \
  X(GfxSetDepthFunc, 0x83000A3C)                   \
  X(GfxSetCullMode, 0x83000A40)                    \
  X(GfxSetFillMode, 0x83000A44)                    \
  X(GfxSetStencilEnable, 0x83000A48)               \
  X(GfxSetStencilFunc, 0x83000A4C)                 \
  X(GfxSetStencilPassOp, 0x83000A50)               \
  X(GfxSetRenderStateFlagByte, 0x83000A54)         \
  X(GfxSetViewportEnable, 0x83000A58)              \
  X(GfxSetViewportControl, 0x83000A5C)             \
  X(GfxUpdateViewportRegisters, 0x83000A60)        \
  X(GfxSetRenderStateD, 0x83000A64)                \
  X(GfxSetRenderStateE, 0x83000A68)                \
  X(GfxSetRenderStateI, 0x83000A6C)                \
  X(GfxSetRenderStateJ, 0x83000A70)                \
  X(GfxSetRenderStateK, 0x83000A74)                \
  X(GfxSetRenderStateL, 0x83000A78)                \
  X(GfxSetRenderStateM, 0x83000A7C)                \
  X(GfxSetSamplerStateA, 0x83000A80)               \
  X(GfxSetSamplerStateB, 0x83000A84)               \
  X(GfxSetSamplerStateC, 0x83000A88)               \
  X(GfxSetSamplerStateD, 0x83000A8C)               \
  X(GfxSetSamplerStateE, 0x83000A90)               \
  X(GfxSetSamplerStateF, 0x83000A94)               \
  X(GfxSetShaderConstantsFB, 0x83000A98)           \
  X(GfxCreateTexture, 0x83000A9C)                  \
  X(GfxCreateTextureB, 0x83000AA0)                 \
  X(GfxCreateIndexBuffer, 0x83000AA4)              \
  X(GfxLockBufferB, 0x83000AA8)                    \
  X(GfxLockTextureRect, 0x83000AAC)                \
  X(GfxLockTextureRectB, 0x83000AB0)               \
  X(GfxUnlockTextureRect, 0x83000AB4)              \
  X(XgrSetTextureHeader, 0x83000AB8)               \
  X(XgrOffsetFetchBase, 0x83000ABC)                \
  X(GfxCreateVertexDeclaration, 0x83000AC0)        \
  /* shader creation and linking */                \
  X(GfxCreateVertexShader, 0x83000E00)             \
  X(GfxCreatePixelShader, 0x83000E04)              \
  X(GfxLinkVertexShader, 0x83000E08)               \
  X(GfxSetVertexDeclaration, 0x83000AC4)           \
  X(GfxSetVertexShader, 0x83000AC8)                \
  X(GfxSetPixelShader, 0x83000ACC)                 \
  X(GfxSetStreamSourceB, 0x83000AD0)               \
  X(GfxDrawIndexedVertices, 0x83000AD4)            \
  X(GfxDrawVertices, 0x83000AD8)                   \
  X(GfxDrawPrologue, 0x83000ADC)                   \
  /* C heap, system allocator, effect library */   \
  X(CrtMalloc, 0x83000F00)                         \
  X(CrtFree, 0x83000F04)                           \
  X(SysMemAlloc, 0x83000F08)                       \
  X(SysMemFree, 0x83000F0C)                        \
  X(FxCreateEffect, 0x83000F10)                    \
  X(FxReleaseEffect, 0x83000F14)                   \
  X(FxGetParameterByName, 0x83000F18)              \
  X(FxGetTechniqueByName, 0x83000F1C)              \
  /* users, notifications and online services */   \
  X(SysNotifyCreateListener, 0x8300041C)           \
  X(XNotifyGetNext, 0x83000420)                    \
  X(XNotifyPositionUI, 0x83000424)                 \
  X(SysUserGetSigninState, 0x83000428)             \
  X(SysUserGetXuid, 0x8300042C)                    \
  X(SysUserGetName, 0x83000430)                    \
  X(SysUserCheckPrivilege, 0x83000434)             \
  X(SysUserSetPropertyData, 0x83000438)            \
  X(LiveSystemMessage, 0x8300043C)                 \
  X(LiveSessionCreate, 0x83000440)                 \
  X(LiveSessionRequestB0011, 0x83000444)           \
  X(LiveSessionRequestB0012, 0x83000448)           \
  X(LiveSessionRequestB0014, 0x8300044C)           \
  X(LiveSessionRequestB0015, 0x83000450)           \
  X(LiveXamInProcessRequest, 0x83000454)          \
  /* system panels and the launch of another image */ \
  X(SysShowSigninUI, 0x83000458)                   \
  X(SysShowMarketplaceUI, 0x8300045C)              \
  X(SysShowAchievementsUI, 0x83000460)             \
  X(SysShowGamerCardUI, 0x83000464)                \
  X(SysShowDeviceSelectorUI, 0x83000468)           \
  X(SysLaunchNewImage, 0x8300046C)

// X(name, console address): variadic functions; their table function is
// name##Entry, which reads the arguments after the format as rex::Call
// places them (integers in the next registers r.., floats in f1.., then
// stack slots).
#define ZT_CONSOLE_VARIADIC_EXPORTS(X) \
  X(CrtPrintf, 0x83000740)             \
  X(CrtSnprintf, 0x83000744)           \
  X(CrtSprintfS, 0x83000748)           \
  X(CrtSwprintfS, 0x83000768)          \
  X(CrtFormatWithEngineB, 0x830007B8)  \
  X(CrtScanWithEngineB, 0x8300076C)

// X(name, console address): platform calls that the game program's host
// modules replace whole (the local leaderboards answer them); they have no
// stand-in here and are not registered by RegisterConsoleFunctions.
#define ZT_CONSOLE_REPLACED_CALLS(X)               \
  X(LiveReadStats, 0x8300040C)                     \
  X(LiveCreateStatsEnumeratorByRank, 0x83000410)   \
  X(LiveCreateStatsEnumeratorByXuid, 0x83000414)

namespace zt::console::addr {
// Makes a constant from a row by putting k before the name: X(GfxClear, 0x83000514) becomes
// kGfxClear = 0x83000514. Being inline, a constant is one entity in the whole program however many
// files include this header. A name used in two rows fails to compile here as a redefinition, but
// two names with the same address compile without complaint, so a new row's address has to be
// compared with the existing ones by hand.
#define ZT_CONSOLE_ADDRESS(name, address) inline constexpr uint32_t k##name = address;
// All three lists go through the same macro, so the replaced calls get constants too:
// kLiveReadStats is 0x8300040C although RegisterConsoleFunctions puts nothing there, and host code
// can name the address it fills. The helper macro is undefined afterwards to keep it out of the
// including files, while the list macros stay defined because exports.cpp expands them again.
ZT_CONSOLE_EXPORTS(ZT_CONSOLE_ADDRESS)
ZT_CONSOLE_VARIADIC_EXPORTS(ZT_CONSOLE_ADDRESS)
ZT_CONSOLE_REPLACED_CALLS(ZT_CONSOLE_ADDRESS)
#undef ZT_CONSOLE_ADDRESS
}  // namespace zt::console::addr

namespace zt::console {

// Puts every platform function of the lists above into `table` at its
// console address (replacing what was there).
void RegisterConsoleFunctions(rex::FunctionTable& table);

}  // namespace zt::console
