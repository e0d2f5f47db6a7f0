document.title = "aurora";
