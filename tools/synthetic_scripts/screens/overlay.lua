overlay_ran = (overlay_ran or 0) + 1
