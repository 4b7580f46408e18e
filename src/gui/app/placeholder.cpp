// Widget front end; the application object comes here.
