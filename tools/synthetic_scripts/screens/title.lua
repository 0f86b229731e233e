title_entered = (title_entered or 0) + 1
