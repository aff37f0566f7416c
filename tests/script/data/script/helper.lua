return "helped"
