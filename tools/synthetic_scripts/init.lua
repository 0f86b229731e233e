-- The first script: it runs before the libraries are opened, so it only
-- makes the global tables that the start-up fills with constants.
Const = {}
Console = {}
