// The game program's process entry is the application template's (linked
// from rex_main); it runs the app that rex::GetAppCreator names, which
// game/src/zantorra_app defines.
