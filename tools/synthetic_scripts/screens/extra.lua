extra_ran = (extra_ran or 0) + 1
